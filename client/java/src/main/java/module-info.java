/**
 * The client side of the veltrix launcher's control channel: an application
 * started by veltrix.exe connects with {@link org.veltrix.client.LauncherClient}.
 */
module org.veltrix.client {
    exports org.veltrix.client;
}
