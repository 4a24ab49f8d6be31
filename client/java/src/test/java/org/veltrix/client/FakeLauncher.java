package org.veltrix.client;

import java.io.ByteArrayOutputStream;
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
 * An in-process launcher on a loopback port that reads the connection as the
 * launcher does: receives of at most 64 bytes and the launcher's byte
 * mapping; the bytes after a message kept for the next one; a first message
 * refused, the connection closed without a word, as soon as it is longer than
 * the token or when it is not the token; a request longer than 1 MiB skipped
 * to its end and never answered; the session ended by an end of stream or any
 * failed receive. It is stricter with the client than the launcher in one
 * way: what a well-behaved client must never send (a request the launcher
 * would skip or refuse, an empty message, a request before the answer to the
 * one before) is recorded as a violation, and every test checks there were
 * none. A request the launcher would refuse and read on after ends the
 * session here.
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
        /** A request the launcher refuses (it reports it and reads on); the fake ends there. */
        REFUSED_REQUEST,
        /** The answer script asked to close or reset the connection. */
        CLOSED_BY_SCRIPT
    }

    /** What to do with one request. */
    static final class Reply {
        enum Then { GO_ON, CLOSE, RESET }

        final byte[] bytes;
        final Then then;

        private Reply(String text, Then then) {
            this.bytes = text.getBytes(StandardCharsets.ISO_8859_1);
            this.then = then;
        }

        /** Write these bytes (the line end included if wanted) and go on. */
        static Reply send(String text) {
            return new Reply(text, Then.GO_ON);
        }

        /** Write nothing and go on reading. */
        static Reply none() {
            return new Reply("", Then.GO_ON);
        }

        /** Write these bytes, then close the connection. */
        static Reply sendThenClose(String text) {
            return new Reply(text, Then.CLOSE);
        }

        /** Write nothing and reset the connection (see {@link FakeLauncher#reset()}). */
        static Reply reset() {
            return new Reply("", Then.RESET);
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
    /** The bytes of the first message, its terminator included, as they came. */
    volatile byte[] tokenBytes;

    // The last receive and how far the framing has used it (serving thread only).
    private final byte[] chunk = new byte[64];
    private int chunkStart;
    private int chunkEnd;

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

    /**
     * Resets the connection from the launcher's end, as an abortive close
     * does: linger zero, then close. A receive waiting in the fake fails, and
     * the session ends as the launcher's would.
     */
    void reset() throws IOException {
        Socket c = connection;
        c.setSoLinger(true, 0);
        c.close();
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
            ByteArrayOutputStream raw = new ByteArrayOutputStream();
            Message token = readMessage(in, TOKEN.length(), raw);
            if (token == null) {
                ending = Ending.CONNECTION_CLOSED;
                return;
            }
            tokenBytes = raw.toByteArray();
            if (token.text() == null || !token.text().equals(TOKEN)) {
                ending = Ending.INCORRECT_TOKEN;
                return;
            }
            while (true) {
                Message read = readMessage(in, LauncherClient.MAX_REQUEST_LENGTH, null);
                if (read == null) {
                    ending = Ending.CONNECTION_CLOSED;
                    return;
                }
                if (read.text() == null) {
                    violations.add("a request of " + read.length() + " bytes, over the launcher's limit: skipped,"
                            + " never answered");
                    continue;
                }
                String message = read.text();
                if (message.isEmpty()) {
                    violations.add("an empty message, which the launcher skips");
                    continue;
                }
                messages.add(message);
                if (chunkStart < chunkEnd || in.available() > 0) {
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
                if (reply.then != Reply.Then.GO_ON) {
                    if (reply.then == Reply.Then.RESET) {
                        c.setSoLinger(true, 0);
                    }
                    ending = Ending.CLOSED_BY_SCRIPT;
                    return;
                }
            }
        } catch (IOException e) {
            // Like the launcher: a receive that fails ends the session as a
            // close, and so does a send that finds the connection gone.
            ending = Ending.CONNECTION_CLOSED;
        } catch (InterruptedException e) {
            violations.add("fake launcher: " + e);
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

    /** A message's text, or null when it was longer than the limit, and its length after the mapping. */
    private record Message(String text, long length) {}

    /**
     * The next message, framed as the launcher frames it, or null at the end
     * of the stream. Over {@code limit} bytes, a first message (raw != null,
     * which gets its bytes) is handed out at once, a request skipped to its end.
     */
    private Message readMessage(InputStream in, int limit, ByteArrayOutputStream raw) throws IOException {
        StringBuilder text = new StringBuilder();
        long length = 0;
        while (true) {
            while (chunkStart < chunkEnd) {
                int b = chunk[chunkStart++] & 0xFF;
                if (raw != null) {
                    raw.write(b);
                }
                if (LauncherModel.isTerminator(b)) {
                    return new Message(length > limit ? null : text.toString(), length);
                }
                if (b == 0) {
                    continue;
                }
                length += b < 0x80 ? 1 : 2;
                if (length <= limit) {
                    LauncherModel.appendMapped(text, b);
                } else if (raw != null) {
                    return new Message(null, length);
                }
            }
            int n = in.read(chunk);
            if (n <= 0) {
                return null;
            }
            chunkStart = 0;
            chunkEnd = n;
        }
    }
}
