package org.veltrix.client;

import java.io.IOException;
import java.io.InputStream;
import java.io.OutputStream;
import java.net.InetAddress;
import java.net.ServerSocket;
import java.net.Socket;
import java.nio.charset.StandardCharsets;
import java.time.Duration;
import java.util.ArrayList;
import java.util.Collections;
import java.util.List;
import java.util.Map;
import java.util.concurrent.CountDownLatch;
import java.util.concurrent.TimeUnit;

/**
 * An in-process launcher on a loopback port, strict the way the launcher
 * without later fixes is: it reads in receives of 64 bytes, drops whatever
 * follows the end of a message within a receive, closes the connection
 * without a word on a wrong token, and gives up (closes) on a request it
 * cannot read. What a well-behaved client must never cause is recorded as a
 * violation, and every test checks there were none.
 */
final class FakeLauncher implements AutoCloseable {
    static final String TOKEN = "Tok3nTok3nTok3nTok3nTok3nTok3n12";

    /** How the session ended, in the launcher's words where it has some. */
    enum Ending {
        RUNNING,
        /** The client closed the connection: "connection is closed". */
        CONNECTION_CLOSED,
        /** The first message was not the token: "incorrect token". */
        INCORRECT_TOKEN,
        /** A request the launcher cannot read; the launcher ends. */
        REFUSED_REQUEST,
        /** The answer script asked to close the connection. */
        CLOSED_BY_SCRIPT
    }

    /** What to do with one request. */
    static final class Reply {
        final byte[] bytes;
        final boolean close;

        private Reply(String text, boolean close) {
            this.bytes = text.getBytes(StandardCharsets.ISO_8859_1);
            this.close = close;
        }

        /** Write these bytes (the line end included if wanted) and go on. */
        static Reply send(String text) {
            return new Reply(text, false);
        }

        /** Write nothing and go on reading. */
        static Reply none() {
            return new Reply("", false);
        }

        /** Write these bytes, then close the connection. */
        static Reply sendThenClose(String text) {
            return new Reply(text, true);
        }
    }

    /** Answers one decoded request. */
    interface Script {
        Reply answer(Map<String, String> request) throws LauncherModel.Refused;
    }

    /** The launcher's own answers: keepAlive, clientId (once per run) and mslnk. */
    static final class LauncherLike implements Script {
        private String cachedId;
        final List<String[]> shortcuts = Collections.synchronizedList(new ArrayList<>());

        @Override
        public Reply answer(Map<String, String> r) throws LauncherModel.Refused {
            switch (String.valueOf(r.get("method"))) {
                case "keepAlive":
                    return Reply.send("reqId=\n");
                case "clientId": {
                    String id = LauncherModel.clientId(need(r, "deviceId"), need(r, "deviceName"),
                            need(r, "deviceVersion"), need(r, "osName"));
                    if (cachedId == null) {
                        cachedId = id;
                    }
                    return Reply.send("reqId=" + need(r, "reqId") + "&clientId="
                            + LauncherModel.percentEncode(cachedId) + "\n");
                }
                case "mslnk":
                    shortcuts.add(new String[] {need(r, "source"), need(r, "target")});
                    return Reply.send("reqId=" + need(r, "reqId") + "\n");
                default:
                    if (!r.containsKey("method")) {
                        throw new LauncherModel.Refused("param error: no method");
                    }
                    return Reply.none();
            }
        }

        private static String need(Map<String, String> r, String key) throws LauncherModel.Refused {
            String v = r.get(key);
            if (v == null) {
                throw new LauncherModel.Refused("param error: no " + key);
            }
            return v;
        }
    }

    private final ServerSocket server;
    private final Script script;
    private final int waitForBytesBeforeToken;
    private final Thread thread;
    private final CountDownLatch ended = new CountDownLatch(1);
    private volatile Socket connection;
    private volatile Ending ending = Ending.RUNNING;

    final List<String> messages = Collections.synchronizedList(new ArrayList<>());
    final List<Map<String, String>> requests = Collections.synchronizedList(new ArrayList<>());
    final List<String> violations = Collections.synchronizedList(new ArrayList<>());
    /** The bytes of the receive that held the token's end, as the launcher got them. */
    volatile byte[] tokenReceive;

    private FakeLauncher(Script script, int waitForBytesBeforeToken) throws IOException {
        this.server = new ServerSocket(0, 1, InetAddress.getByAddress(new byte[] {127, 0, 0, 1}));
        this.script = script;
        this.waitForBytesBeforeToken = waitForBytesBeforeToken;
        this.thread = new Thread(this::serve, "fake-launcher");
        this.thread.setDaemon(true);
        this.thread.start();
    }

    /** A fake that answers like the launcher. */
    static FakeLauncher start() throws IOException {
        return new FakeLauncher(new LauncherLike(), 0);
    }

    /** A fake that answers as the script says. */
    static FakeLauncher start(Script script) throws IOException {
        return new FakeLauncher(script, 0);
    }

    /**
     * A fake whose first receive comes late: only once this many bytes wait
     * on the connection, so the token and what the client sent next are
     * there together.
     */
    static FakeLauncher startLateReader(Script script, int bytes) throws IOException {
        return new FakeLauncher(script, bytes);
    }

    int port() {
        return server.getLocalPort();
    }

    String[] args(String... before) {
        String[] a = new String[before.length + 2];
        System.arraycopy(before, 0, a, 0, before.length);
        a[before.length] = TOKEN;
        a[before.length + 1] = Integer.toString(port());
        return a;
    }

    /** Waits (generously) for the session to end and tells how it did. */
    Ending awaitEnding() throws InterruptedException {
        if (!ended.await(30, TimeUnit.SECONDS)) {
            throw new AssertionError("the fake launcher's session did not end");
        }
        return ending;
    }

    @Override
    public void close() throws IOException {
        server.close();
        Socket c = connection;
        if (c != null) {
            c.close();
        }
        try {
            thread.join(Duration.ofSeconds(30).toMillis());
        } catch (InterruptedException e) {
            Thread.currentThread().interrupt();
        }
    }

    private void serve() {
        try (Socket c = server.accept()) {
            connection = c;
            // The launcher stops listening for anyone else once it has its client.
            InputStream in = c.getInputStream();
            OutputStream out = c.getOutputStream();
            if (waitForBytesBeforeToken > 0) {
                long limit = System.nanoTime() + Duration.ofSeconds(10).toNanos();
                while (in.available() < waitForBytesBeforeToken && System.nanoTime() < limit) {
                    Thread.sleep(5);
                }
            }
            String token = readMessage(in, true);
            if (token == null) {
                ending = Ending.CONNECTION_CLOSED;
                return;
            }
            if (!token.equals(TOKEN)) {
                ending = Ending.INCORRECT_TOKEN;
                return;
            }
            while (true) {
                String message = readMessage(in, false);
                if (message == null) {
                    ending = Ending.CONNECTION_CLOSED;
                    return;
                }
                messages.add(message);
                if (in.available() > 0) {
                    violations.add("a message arrived before the answer to \"" + message + "\" was sent");
                }
                Map<String, String> request;
                Reply reply;
                try {
                    request = LauncherModel.readRequest(message);
                    requests.add(request);
                    reply = script.answer(request);
                } catch (LauncherModel.Refused e) {
                    violations.add(e.getMessage() + " in \"" + message + "\"");
                    ending = Ending.REFUSED_REQUEST;
                    return;
                }
                out.write(reply.bytes);
                out.flush();
                if (reply.close) {
                    ending = Ending.CLOSED_BY_SCRIPT;
                    return;
                }
            }
        } catch (IOException | InterruptedException e) {
            if (!server.isClosed()) {
                violations.add("fake launcher: " + e);
            }
            ending = Ending.CONNECTION_CLOSED;
        } finally {
            try {
                server.close();
            } catch (IOException ignored) {
                // closing anyway
            }
            ended.countDown();
        }
    }

    private String readMessage(InputStream in, boolean isToken) throws IOException {
        StringBuilder message = new StringBuilder();
        byte[] chunk = new byte[64];
        while (true) {
            int n = in.read(chunk);
            if (n <= 0) {
                return null;
            }
            for (int i = 0; i < n; i++) {
                int b = chunk[i] & 0xFF;
                if (LauncherModel.isTerminator(b)) {
                    if (isToken) {
                        tokenReceive = java.util.Arrays.copyOf(chunk, n);
                    }
                    if (i + 1 < n) {
                        violations.add("dropped " + (n - i - 1) + " bytes that followed the end of \"" + message
                                + "\" in the same receive: "
                                + new String(chunk, i + 1, n - i - 1, StandardCharsets.ISO_8859_1));
                    }
                    return message.toString();
                }
                LauncherModel.appendMapped(message, b);
            }
        }
    }
}
