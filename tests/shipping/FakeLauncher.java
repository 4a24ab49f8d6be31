// java FakeLauncher.java <program> [<arguments>...]
// Plays the launcher for an application built against the client library:
// listens on 127.0.0.1, starts the program with a token and the port as its
// last two arguments, checks that the first line is the token, answers
// each line "method=keepAlive" as the launcher does ("reqId=" and a line
// feed), and succeeds when the program closed the connection after at least
// one keepAlive and ended with status 0.
import java.io.BufferedReader;
import java.io.InputStreamReader;
import java.io.OutputStream;
import java.net.InetAddress;
import java.net.ServerSocket;
import java.net.Socket;
import java.nio.charset.StandardCharsets;
import java.util.ArrayList;
import java.util.List;
import java.util.concurrent.TimeUnit;

public class FakeLauncher {
    static final String TOKEN = "FakeLauncherToken0123456789abcde";

    static void fail(String why) {
        System.out.println("FAIL: fake launcher: " + why);
        System.exit(1);
    }

    public static void main(String[] args) throws Exception {
        try (ServerSocket server = new ServerSocket(0, 1, InetAddress.getLoopbackAddress())) {
            server.setSoTimeout(60_000);
            List<String> command = new ArrayList<>(List.of(args));
            command.add(TOKEN);
            command.add(Integer.toString(server.getLocalPort()));
            Process program = new ProcessBuilder(command).inheritIO().start();
            int keepAlives = 0;
            try (Socket connection = server.accept()) {
                connection.setSoTimeout(60_000);
                BufferedReader in = new BufferedReader(
                        new InputStreamReader(connection.getInputStream(), StandardCharsets.US_ASCII));
                OutputStream out = connection.getOutputStream();
                if (!TOKEN.equals(in.readLine())) {
                    fail("the first line is not the token");
                }
                for (String line; (line = in.readLine()) != null; ) {
                    if (!line.equals("method=keepAlive")) {
                        fail("unexpected request: " + line);
                    }
                    out.write("reqId=\n".getBytes(StandardCharsets.US_ASCII));
                    out.flush();
                    keepAlives++;
                }
            }
            if (!program.waitFor(60, TimeUnit.SECONDS)) {
                program.destroyForcibly();
                fail("the program did not end");
            }
            if (program.exitValue() != 0 || keepAlives == 0) {
                fail("status " + program.exitValue() + ", " + keepAlives + " keepAlive requests");
            }
            System.out.println("fake launcher: token accepted, " + keepAlives + " keepAlive answered, closed by the program");
        }
    }
}
