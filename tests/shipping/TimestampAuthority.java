import com.sun.net.httpserver.HttpServer;
import java.io.IOException;
import java.io.OutputStream;
import java.net.InetAddress;
import java.net.InetSocketAddress;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.List;
import java.util.concurrent.atomic.AtomicInteger;

/**
 * A timestamp authority on the loopback for the signing test:
 * {@code java TimestampAuthority.java <port file> <work dir> <openssl ts -reply arguments...>}.
 * It listens on 127.0.0.1 at a port of the system's choosing, written to
 * the port file once it listens; each POST body is a TimeStampReq, handed
 * to {@code openssl ts -reply -queryfile} with the given arguments, and the
 * reply goes back as application/timestamp-reply. Query and reply n are
 * kept in the work directory as query-n.tsq and reply-n.tsr. It ends when
 * its standard input closes.
 */
public final class TimestampAuthority {
    public static void main(String[] args) throws Exception {
        Path portFile = Path.of(args[0]);
        Path work = Path.of(args[1]);
        List<String> opensslArgs = List.of(args).subList(2, args.length);
        AtomicInteger served = new AtomicInteger();
        HttpServer server = HttpServer.create(new InetSocketAddress(InetAddress.getLoopbackAddress(), 0), 0);
        server.createContext("/", exchange -> {
            try (exchange) {
                if (!exchange.getRequestMethod().equals("POST")
                        || !"application/timestamp-query".equals(exchange.getRequestHeaders().getFirst("Content-Type"))) {
                    exchange.sendResponseHeaders(400, -1);
                    return;
                }
                int n = served.incrementAndGet();
                Path query = work.resolve("query-" + n + ".tsq");
                Path reply = work.resolve("reply-" + n + ".tsr");
                Files.write(query, exchange.getRequestBody().readAllBytes());
                List<String> command = new ArrayList<>(List.of("openssl", "ts", "-reply", "-queryfile",
                        query.toString(), "-out", reply.toString()));
                command.addAll(opensslArgs);
                Process openssl = new ProcessBuilder(command).inheritIO().start();
                if (openssl.waitFor() != 0 || !Files.isRegularFile(reply)) {
                    exchange.sendResponseHeaders(500, -1);
                    return;
                }
                byte[] body = Files.readAllBytes(reply);
                exchange.getResponseHeaders().set("Content-Type", "application/timestamp-reply");
                exchange.sendResponseHeaders(200, body.length);
                try (OutputStream out = exchange.getResponseBody()) {
                    out.write(body);
                }
            } catch (InterruptedException e) {
                Thread.currentThread().interrupt();
                throw new IOException(e);
            }
        });
        server.start();
        Path tmp = Files.writeString(portFile.resolveSibling(portFile.getFileName() + ".tmp"),
                Integer.toString(server.getAddress().getPort()));
        Files.move(tmp, portFile);
        System.in.transferTo(OutputStream.nullOutputStream());
        server.stop(0);
    }
}
