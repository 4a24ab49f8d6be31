package org.veltrix.demo;

import java.io.IOException;
import java.io.PrintStream;
import java.net.InetAddress;
import java.net.URISyntaxException;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.Locale;
import org.veltrix.client.LauncherClient;
import org.veltrix.client.LauncherException;

/**
 * The demo application: started by veltrix.exe, it talks to the launcher once
 * through every request and ends, which ends the launcher too.
 *
 * <p>It needs two facts the launcher does not give: the Windows path of its
 * own archive and of the user's Desktop folder. On Windows they are its own
 * code source and %USERPROFILE%\Desktop. Run by a Linux JVM through the demo
 * installation's bridge (runtime\bin\javaw.exe), it sees the host path of its
 * archive instead, so the bridge hands over the original in VELTRIX_ARCHIVE
 * and names the Wine prefix's drive folder in VELTRIX_WINE_DOSDEVICES, where
 * the app looks the shortcut up afterwards.
 */
public final class DemoApp {
    private DemoApp() {}

    /**
     * Runs the demo.
     *
     * @param args the JVM's arguments to the application; the last two are the token and the port
     */
    public static void main(String[] args) {
        System.exit(run(args, System.out));
    }

    static int run(String[] args, PrintStream out) {
        out.println("veltrix demo: started with " + args.length + " arguments");
        LauncherClient launcher;
        try {
            launcher = LauncherClient.connect(args);
        } catch (IllegalArgumentException e) {
            out.println("veltrix demo: not started by the launcher: " + e.getMessage());
            return 2;
        } catch (LauncherException e) {
            out.println("veltrix demo: cannot reach the launcher (" + e.reason() + "): " + e.getMessage());
            return 1;
        }
        try (launcher) {
            out.println("connected to 127.0.0.1:" + launcher.port() + " and sent the token");

            launcher.keepAlive();
            out.println("keepAlive: answered");

            String deviceId = machineId();
            String deviceName = hostName();
            String deviceVersion = System.getProperty("os.version", "");
            String osName = System.getProperty("os.name", "");
            String id = launcher.clientId(deviceId, deviceName, deviceVersion, osName);
            out.printf("clientId(deviceId=%s, deviceName=%s, deviceVersion=%s, osName=%s) = %s%n",
                    deviceId, deviceName, deviceVersion, osName, id);

            String profile = System.getenv("USERPROFILE");
            if (profile == null) {
                out.println("no USERPROFILE: no Desktop folder to put a shortcut in");
                return 3;
            }
            String source = ownArchive();
            String target = profile + "\\Desktop\\veltrix.lnk";
            Path local = localView(target);
            Files.createDirectories(local.getParent());
            Files.deleteIfExists(local);
            launcher.createShortcut(source, target);
            boolean written = LauncherClient.isShellLink(local);
            out.println("mslnk: " + target + " -> " + source + ": answered; "
                    + (written ? "the shortcut is there (" + Files.size(local) + " bytes at " + local + ")"
                            : "no shortcut at " + local));
            out.println("closing the connection");
            return written ? 0 : 3;
        } catch (LauncherException e) {
            out.println("veltrix demo: the launcher failed us (" + e.reason() + "): " + e.getMessage());
            return 1;
        } catch (IOException e) {
            out.println("veltrix demo: " + e);
            return 1;
        }
    }

    private static String machineId() {
        try {
            String id = Files.readString(Path.of("/etc/machine-id"), StandardCharsets.US_ASCII).trim();
            if (!id.isEmpty()) {
                return id;
            }
        } catch (IOException | RuntimeException e) {
            // Not Linux, or no id: the host name serves.
        }
        return hostName();
    }

    private static String hostName() {
        String env = System.getenv("COMPUTERNAME");
        try {
            return InetAddress.getLocalHost().getHostName();
        } catch (IOException e) {
            return env != null ? env : "unknown";
        }
    }

    /** The Windows path of this application's archive, as the launcher named it. */
    private static String ownArchive() throws IOException {
        String given = System.getenv("VELTRIX_ARCHIVE");
        if (given != null && !given.isEmpty()) {
            return given;
        }
        try {
            return Path.of(DemoApp.class.getProtectionDomain().getCodeSource().getLocation().toURI()).toString();
        } catch (URISyntaxException | RuntimeException e) {
            throw new IOException("cannot tell where this application's archive is", e);
        }
    }

    /** Where a Windows path is for this JVM: itself on Windows, below the prefix's drives under Wine. */
    static Path localView(String windowsPath) {
        String dosdevices = System.getenv("VELTRIX_WINE_DOSDEVICES");
        if (dosdevices == null || windowsPath.length() < 2 || windowsPath.charAt(1) != ':') {
            return Path.of(windowsPath);
        }
        String drive = windowsPath.substring(0, 1).toLowerCase(Locale.ROOT) + ":";
        return Path.of(dosdevices, drive, windowsPath.substring(2).replace('\\', '/'));
    }
}
