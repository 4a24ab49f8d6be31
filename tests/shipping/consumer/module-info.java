// The same application as a module, compiled and run on the module path.
module com.example.consumer {
    requires org.veltrix.client;
}
