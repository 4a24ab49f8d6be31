package org.veltrix.client;

import java.io.Closeable;
import java.io.IOException;
import java.io.InputStream;
import java.io.OutputStream;
import java.net.ConnectException;
import java.net.InetAddress;
import java.net.InetSocketAddress;
import java.net.Socket;
import java.net.SocketException;
import java.net.SocketTimeoutException;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.time.Duration;
import java.util.Arrays;
import java.util.LinkedHashMap;
import java.util.List;
import java.util.Map;
import java.util.Objects;
import java.util.concurrent.locks.ReentrantLock;
import java.util.regex.Pattern;

/**
 * The application's side of the connection to the veltrix launcher.
 *
 * <p>The launcher starts the application with an access token and a loopback
 * port as the last two command-line arguments. The application hands its
 * arguments to {@link #connect(String[])}, which connects to 127.0.0.1 on that
 * port and presents the token; then it may call {@link #keepAlive()},
 * {@link #clientId(String, String, String, String)} and
 * {@link #createShortcut(String, String)} as often as it likes. Closing the
 * client closes the connection, and the launcher then ends.
 *
 * <pre>{@code
 * public static void main(String[] args) throws IOException {
 *     try (LauncherClient launcher = LauncherClient.connect(args)) {
 *         launcher.keepAlive();
 *         String id = launcher.clientId(deviceId, hostName, osVersion, osName);
 *     }
 * }
 * }</pre>
 *
 * <p>On the wire every message is one line: the token, then each request,
 * goes out in a single write and ends in one line feed; values are
 * percent-encoded from UTF-8, so no space or other end-of-message byte ever
 * appears inside a message. The launcher keeps whatever follows the end of a
 * message for the next one, so the first request may follow the token at
 * once, however the bytes are cut into receives. Requests still go one at a
 * time, each sent after the answer to the one before: an answer is matched
 * with the one request in flight, by the request id the client picked for a
 * request with an answer of its own ({@code keepAlive} is answered with an
 * empty one).
 *
 * <p>The launcher ends when the connection does: at the end of the stream and
 * on any receive that fails (a reset or aborted connection never recovers).
 * Closing the client, or giving up the connection after a failure, therefore
 * ends the launcher, whether the close is orderly or resets the connection.
 *
 * <p>This client serves the launcher of its own release: its version is the
 * launcher's, and an installation carries the launcher that was packaged with
 * its application. That launcher has always kept the bytes after a message,
 * so the token is sent as it is, followed by the line feed, with no padding; a
 * launcher that dropped those bytes would lose a request sent right behind
 * the token, and is not a peer of this client.
 *
 * <p>The client is safe to share between threads: requests are serialised,
 * one at a time on the connection. Every failure is an exception, never a
 * hang: see {@link LauncherException.Reason} for the kinds, and
 * {@link #setTimeout(Duration)} for the time limit of each answer. Input the
 * launcher cannot receive is refused with an {@link IllegalArgumentException}
 * before anything is sent, and the connection stays usable. That includes a
 * request whose line would be longer than the launcher takes: 1 MiB
 * (1,048,576 bytes) once encoded, the line feed not counted. The launcher
 * skips a longer one without an answer.
 */
public final class LauncherClient implements Closeable {
    /** The time limit for connecting and for each answer unless set otherwise: five seconds. */
    public static final Duration DEFAULT_TIMEOUT = Duration.ofSeconds(5);

    /** Length of the access token the launcher makes. */
    public static final int TOKEN_LENGTH = 32;

    private static final Pattern TOKEN = Pattern.compile("[A-Za-z0-9]{" + TOKEN_LENGTH + "}");
    private static final Pattern PORT = Pattern.compile("[0-9]{1,5}");
    private static final Pattern CLIENT_ID = Pattern.compile("[0-9A-Z]{16}");

    // The longest request line the launcher takes (the class description has
    // the rule). The launcher counts a line after its byte mapping, which
    // keeps every ASCII byte except NUL and the five end-of-message bytes as
    // one byte (only bytes from 0x80 up grow, to two); a request line is
    // ASCII without those (names and ids are letters and digits, values
    // percent-encoded), so the launcher's count is the line's length in
    // bytes, the line feed not included.
    static final int MAX_REQUEST_LENGTH = 1 << 20;

    // Far above any real answer (the longest is about 60 bytes); a longer line
    // is not an answer of the launcher, and reading on would only fill memory.
    static final int MAX_RESPONSE_LENGTH = 4096;

    private final Socket socket;
    private final InputStream in;
    private final OutputStream out;
    private final int port;
    private final ReentrantLock lock = new ReentrantLock();
    private volatile Duration timeout;
    private volatile boolean closed;
    private volatile String brokenBy;

    // Guarded by lock.
    private long nextRequestId = 1;
    private final byte[] buffer = new byte[256];
    private int bufferStart;
    private int bufferEnd;

    private LauncherClient(Socket socket, int port, Duration timeout) throws IOException {
        this.socket = socket;
        this.in = socket.getInputStream();
        this.out = socket.getOutputStream();
        this.port = port;
        this.timeout = timeout;
    }

    /**
     * Connects to the launcher with the token and port that end the
     * application's command line, using {@link #DEFAULT_TIMEOUT}.
     *
     * @param args the application's command-line arguments, as {@code main} received them
     * @return a connected client that has presented the token
     * @throws IllegalArgumentException if the arguments do not end in a token of
     *     32 letters and digits followed by a port number from 1 to 65535
     * @throws LauncherException if the connection cannot be made or the token cannot be sent
     */
    public static LauncherClient connect(String[] args) throws LauncherException {
        return connect(args, DEFAULT_TIMEOUT);
    }

    /**
     * Connects to the launcher with the token and port that end the
     * application's command line.
     *
     * @param args the application's command-line arguments, as {@code main} received them
     * @param timeout the time limit for connecting and for each answer
     * @return a connected client that has presented the token
     * @throws IllegalArgumentException if the arguments do not end in a token of
     *     32 letters and digits followed by a port number from 1 to 65535, or the
     *     time limit is not positive
     * @throws LauncherException if the connection cannot be made or the token cannot be sent
     */
    public static LauncherClient connect(String[] args, Duration timeout) throws LauncherException {
        Objects.requireNonNull(args, "args");
        if (args.length < 2) {
            throw new IllegalArgumentException("expected the launcher's access token and port as the last two"
                    + " arguments, got " + args.length + " argument" + (args.length == 1 ? "" : "s"));
        }
        String token = args[args.length - 2];
        String portText = args[args.length - 1];
        checkToken(token);
        if (portText == null || !PORT.matcher(portText).matches()
                || Integer.parseInt(portText) < 1 || Integer.parseInt(portText) > 65535) {
            throw new IllegalArgumentException("the last argument must be the launcher's port, a number from 1"
                    + " to 65535, got " + quote(portText));
        }
        return connect(token, Integer.parseInt(portText), timeout);
    }

    /**
     * Connects to the launcher listening on 127.0.0.1 at {@code port} and presents the token.
     *
     * @param token the access token: 32 ASCII letters and digits
     * @param port the launcher's port, 1 to 65535
     * @param timeout the time limit for connecting and for each answer
     * @return a connected client that has presented the token
     * @throws IllegalArgumentException if the token, the port or the time limit is out of range
     * @throws LauncherException if the connection cannot be made or the token cannot be sent
     */
    public static LauncherClient connect(String token, int port, Duration timeout) throws LauncherException {
        checkToken(token);
        if (port < 1 || port > 65535) {
            throw new IllegalArgumentException("the launcher's port must be from 1 to 65535, got " + port);
        }
        int millis = timeoutMillis(timeout);
        Socket socket = new Socket();
        String where = "127.0.0.1:" + port;
        try {
            // Each message goes out as the write that made it.
            socket.setTcpNoDelay(true);
            socket.connect(new InetSocketAddress(InetAddress.getByAddress(new byte[] {127, 0, 0, 1}), port), millis);
        } catch (ConnectException e) {
            closeQuietly(socket);
            throw new LauncherException(LauncherException.Reason.REFUSED,
                    "no launcher listens on " + where + " (connection refused)", e);
        } catch (SocketTimeoutException e) {
            closeQuietly(socket);
            throw new LauncherException(LauncherException.Reason.TIMEOUT,
                    "no connection to the launcher on " + where + " within " + millis + " ms", e);
        } catch (IOException e) {
            closeQuietly(socket);
            throw new LauncherException(LauncherException.Reason.IO_ERROR,
                    "cannot connect to the launcher on " + where + ": " + e.getMessage(), e);
        }
        try {
            LauncherClient client = new LauncherClient(socket, port, timeout);
            client.out.write((token + "\n").getBytes(StandardCharsets.US_ASCII));
            client.out.flush();
            return client;
        } catch (IOException e) {
            closeQuietly(socket);
            throw connectionFailure("cannot send the token to the launcher on " + where, e, false);
        }
    }

    private static void checkToken(String token) {
        if (token == null || !TOKEN.matcher(token).matches()) {
            throw new IllegalArgumentException("the second-to-last argument must be the launcher's access token,"
                    + " 32 ASCII letters and digits, got " + quote(token));
        }
    }

    private static String quote(String s) {
        if (s == null) return "null";
        return s.length() > 40 ? '"' + s.substring(0, 40) + "\"... (" + s.length() + " characters)" : '"' + s + '"';
    }

    private static int timeoutMillis(Duration timeout) {
        Objects.requireNonNull(timeout, "timeout");
        if (timeout.isNegative() || timeout.isZero() || timeout.compareTo(Duration.ofMillis(Integer.MAX_VALUE)) > 0) {
            throw new IllegalArgumentException("the time limit must be from 1 ms to " + Integer.MAX_VALUE
                    + " ms, got " + timeout);
        }
        return (int) Math.max(1, timeout.toMillis());
    }

    /**
     * Sets the time limit for each answer from now on. A request whose answer
     * has not arrived completely within it fails with
     * {@link LauncherException.Reason#TIMEOUT}, and the connection is closed.
     *
     * @param timeout the new limit, from 1 ms to {@code Integer.MAX_VALUE} ms
     * @throws IllegalArgumentException if the limit is out of that range
     */
    public void setTimeout(Duration timeout) {
        timeoutMillis(timeout);
        this.timeout = timeout;
    }

    /**
     * Tells the time limit for each answer.
     *
     * @return the current limit
     */
    public Duration timeout() {
        return timeout;
    }

    /**
     * Tells the launcher's port this client is connected to.
     *
     * @return the port, 1 to 65535
     */
    public int port() {
        return port;
    }

    /**
     * Tells whether the connection is still usable: not closed by {@link #close()}
     * and not given up after a failure.
     *
     * @return {@code true} while requests can be sent
     */
    public boolean isOpen() {
        return !closed && brokenBy == null;
    }

    /**
     * Asks the launcher whether it is still there. The answer carries no
     * request id: the launcher answers every {@code keepAlive} with an empty one.
     *
     * @throws LauncherException if the request cannot be sent or is not answered as expected
     */
    public void keepAlive() throws LauncherException {
        exchange(Request.keepAlive());
    }

    /**
     * Asks the launcher for this device's client id, 16 digits and capital
     * letters derived from the four facts. The launcher derives it once per run:
     * every later request of the same run gets the first answer, whatever facts
     * it carries.
     *
     * @param deviceId the device's identifier; only this enters the last eight characters
     * @param deviceName the device's name
     * @param deviceVersion the device's or system's version
     * @param osName the operating system's name
     * @return the client id
     * @throws IllegalArgumentException if a value is null or holds a NUL, "&amp;", "=" or an unpaired
     *     surrogate, or the request would be longer than the launcher takes
     * @throws LauncherException if the request cannot be sent or is not answered as expected
     */
    public String clientId(String deviceId, String deviceName, String deviceVersion, String osName)
            throws LauncherException {
        return exchange(Request.numbered("clientId", "clientId", new Param("deviceId", deviceId),
                new Param("deviceName", deviceName), new Param("deviceVersion", deviceVersion),
                new Param("osName", osName)));
    }

    /**
     * Asks the launcher to write a Windows shortcut file at {@code target} that
     * points to {@code source}. Both are Windows paths as the launcher sees them
     * (for example {@code C:\Users\me\Desktop\App.lnk}); an existing file at
     * {@code target} is replaced.
     *
     * <p>The launcher's answer says nothing about success: it answers the same
     * whether the file was written or not (a missing source, a folder that does
     * not exist, no permission). To learn the outcome, look at the file
     * afterwards with {@link #isShellLink(Path)}, after removing any earlier
     * file there if "now exists" must mean "written by this request".
     *
     * @param source the path of the file or folder the shortcut points to
     * @param target the path of the shortcut file to write
     * @throws IllegalArgumentException if a path is null or holds a NUL, "&amp;", "=" or an
     *     unpaired surrogate, {@code source} is a drive or root with no parent
     *     folder, which the launcher cannot link to, or the request would be
     *     longer than the launcher takes
     * @throws LauncherException if the request cannot be sent or is not answered as expected
     */
    public void createShortcut(String source, String target) throws LauncherException {
        if (source != null && hasNoParent(source)) {
            throw new IllegalArgumentException("source " + quote(source)
                    + " has no parent folder; the launcher cannot make a shortcut to a drive or root");
        }
        exchange(Request.numbered("mslnk", null, new Param("source", source), new Param("target", target)));
    }

    private static boolean hasNoParent(String path) {
        return path.matches("[A-Za-z]:[\\\\/]?") || path.equals("\\") || path.equals("/");
    }

    private static final byte[] SHELL_LINK_HEADER = {
        0x4C, 0x00, 0x00, 0x00, // header size
        0x01, 0x14, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00, // class id 00021401-0000-0000-C000-000000000046
        (byte) 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46
    };

    /**
     * Tells whether {@code file} exists and begins like a shell link: the way
     * to check what a {@link #createShortcut(String, String)} request achieved.
     * Pass the local view of the request's {@code target}; on Windows that is
     * {@code Path.of(target)}.
     *
     * @param file the file to look at
     * @return {@code true} if it is a regular file that starts with the shell link
     *     header (its size, 0x4C, and the shell link class id)
     */
    public static boolean isShellLink(Path file) {
        if (!Files.isRegularFile(file)) {
            return false;
        }
        try (InputStream s = Files.newInputStream(file)) {
            return Arrays.equals(s.readNBytes(SHELL_LINK_HEADER.length), SHELL_LINK_HEADER);
        } catch (IOException e) {
            return false;
        }
    }

    /**
     * Closes the connection; the launcher then ends. A request waiting for its
     * answer in another thread fails with {@link LauncherException.Reason#CLOSED}.
     * Closing again does nothing.
     */
    @Override
    public void close() {
        if (closed) {
            return;
        }
        closed = true;
        // With answers unread (after a failure) the system resets the
        // connection instead of ending the stream; the launcher ends on either.
        closeQuietly(socket);
    }

    private static void closeQuietly(Socket socket) {
        try {
            socket.close();
        } catch (IOException ignored) {
            // Nothing left to release.
        }
    }

    /** A parameter of a request: its name and its value, not yet encoded. */
    private record Param(String name, String value) {
    }

    /**
     * One request: its method; whether it is numbered (carries a request id
     * its answer must echo); its parameters, in the order they are sent; and
     * the one entry the answer must carry, or null for none.
     */
    private record Request(String method, boolean numbered, List<Param> params, String resultKey) {
        /** keepAlive, the one request without a request id; its answer carries no entry. */
        static Request keepAlive() {
            return new Request("keepAlive", false, List.of(), null);
        }

        /** A numbered request whose answer carries {@code resultKey} (null for none). */
        static Request numbered(String method, String resultKey, Param... params) {
            return new Request(method, true, List.of(params), resultKey);
        }
    }

    /**
     * Sends one request and reads its answer.
     *
     * @return the decoded value of the request's result key, or null
     */
    private String exchange(Request r) throws LauncherException {
        String method = r.method();
        // Values are checked and encoded before anything is sent, so refused
        // input leaves the connection as it was.
        String[] encoded = new String[r.params().size()];
        for (int i = 0; i < encoded.length; i++) {
            Param p = r.params().get(i);
            encoded[i] = Percent.encode(p.name(), p.value());
        }
        lock.lock();
        try {
            String id = r.numbered() ? Long.toString(nextRequestId) : "";
            StringBuilder request = new StringBuilder("method=").append(method);
            if (r.numbered()) {
                request.append("&reqId=").append(id);
            }
            for (int i = 0; i < encoded.length; i++) {
                request.append('&').append(r.params().get(i).name()).append('=').append(encoded[i]);
            }
            if (request.length() > MAX_REQUEST_LENGTH) {
                throw new IllegalArgumentException("the " + method + " request would be " + request.length()
                        + " bytes long once encoded, over the " + MAX_REQUEST_LENGTH + " bytes (1 MiB) the launcher"
                        + " takes; it would skip the request without an answer");
            }
            checkUsable();
            if (r.numbered()) {
                nextRequestId++;
            }
            request.append('\n');
            long deadline = System.nanoTime() + timeout.toNanos();
            try {
                send(request.toString().getBytes(StandardCharsets.US_ASCII), method);
                return checkAnswer(readLine(deadline, method), method, id, r.resultKey());
            } catch (LauncherException e) {
                giveUp(e);
                throw e;
            }
        } finally {
            lock.unlock();
        }
    }

    private void checkUsable() throws LauncherException {
        if (closed) {
            throw new LauncherException(LauncherException.Reason.CLOSED, "the client has been closed");
        }
        if (brokenBy != null) {
            throw new LauncherException(LauncherException.Reason.CLOSED,
                    "the connection was given up after an earlier failure: " + brokenBy);
        }
    }

    private void giveUp(LauncherException e) {
        if (brokenBy == null) {
            brokenBy = e.getMessage();
            closeQuietly(socket);
        }
    }

    private void send(byte[] message, String method) throws LauncherException {
        try {
            out.write(message);
            out.flush();
        } catch (IOException e) {
            throw connectionFailure("cannot send the " + method + " request", e, closed);
        }
    }

    private static final String CLOSED_HINT = "; the launcher ends the connection after a wrong token, and when"
            + " it ends itself";

    /**
     * A failure of the connection once it is made, told by the exception's
     * type and the client's state, never by its text: the system's words
     * differ ("Connection reset", "Broken pipe", and on Windows "Software
     * caused connection abort" for a connection aborted at the launcher's
     * end). Closed by this client, or any socket failure, is
     * {@link LauncherException.Reason#CLOSED}: a socket that fails on an
     * established connection has lost it, reset, aborted or shut, as surely
     * as at an end of stream. Anything else is an
     * {@link LauncherException.Reason#IO_ERROR}. A time-out is told apart
     * where an answer is awaited, and connecting has reasons of its own.
     */
    static LauncherException connectionFailure(String what, IOException e, boolean closedByClient) {
        if (closedByClient) {
            return new LauncherException(LauncherException.Reason.CLOSED, what + ": the client has been closed", e);
        }
        if (e instanceof SocketException) {
            return new LauncherException(LauncherException.Reason.CLOSED,
                    what + ": the connection to the launcher is lost (" + e.getMessage() + ")" + CLOSED_HINT, e);
        }
        return new LauncherException(LauncherException.Reason.IO_ERROR, what + ": " + e.getMessage(), e);
    }

    /** Reads up to the next LF, which is not part of the result. */
    private String readLine(long deadline, String method) throws LauncherException {
        StringBuilder line = new StringBuilder();
        while (true) {
            for (int i = bufferStart; i < bufferEnd; i++) {
                if (buffer[i] == '\n') {
                    append(line, bufferStart, i, method);
                    bufferStart = i + 1;
                    return line.toString();
                }
            }
            append(line, bufferStart, bufferEnd, method);
            bufferStart = bufferEnd = 0;
            long left = deadline - System.nanoTime();
            if (left <= 0) {
                throw timedOut(method, line);
            }
            int n;
            try {
                socket.setSoTimeout((int) Math.max(1, Math.min(Integer.MAX_VALUE, left / 1_000_000)));
                n = in.read(buffer);
            } catch (SocketTimeoutException e) {
                throw timedOut(method, line);
            } catch (IOException e) {
                throw connectionFailure("no answer to the " + method + " request", e, closed);
            }
            if (n < 0) {
                throw new LauncherException(LauncherException.Reason.CLOSED,
                        "the launcher closed the connection " + (line.length() == 0
                                ? "before answering the " + method + " request"
                                : "in the middle of the answer to the " + method + " request, after \""
                                + line + "\"") + CLOSED_HINT);
            }
            bufferEnd = n;
        }
    }

    private LauncherException timedOut(String method, StringBuilder partial) {
        return new LauncherException(LauncherException.Reason.TIMEOUT, "no complete answer to the " + method
                + " request within " + timeout.toMillis() + " ms"
                + (partial.length() == 0 ? "" : " (received \"" + partial + "\" so far)"));
    }

    // Bytes are kept one char each: a well-formed answer is ASCII, and any
    // other byte shows up as itself in the error message.
    private void append(StringBuilder line, int from, int to, String method) throws LauncherException {
        if (line.length() + (to - from) > MAX_RESPONSE_LENGTH) {
            throw new LauncherException(LauncherException.Reason.MALFORMED_RESPONSE, "the answer to the " + method
                    + " request is longer than " + MAX_RESPONSE_LENGTH + " bytes without a line end");
        }
        for (int i = from; i < to; i++) {
            line.append((char) (buffer[i] & 0xFF));
        }
    }

    /**
     * Checks an answer line "reqId=" id, then "&amp;" key "=" encoded value per
     * entry, and returns the decoded value of resultKey.
     */
    private String checkAnswer(String line, String method, String id, String resultKey) throws LauncherException {
        Map<String, String> entries = parseAnswer(line);
        if (entries == null) {
            throw new LauncherException(LauncherException.Reason.MALFORMED_RESPONSE,
                    "the answer to the " + method + " request is not a response line: \"" + line + "\"");
        }
        String answeredId = entries.remove("reqId");
        if (!answeredId.equals(id)) {
            throw new LauncherException(LauncherException.Reason.WRONG_REQUEST_ID, "the answer to the " + method
                    + " request carries the request id \"" + answeredId + "\" instead of \"" + id + "\"");
        }
        String result = resultKey == null ? null : entries.remove(resultKey);
        if (!entries.isEmpty() || (resultKey != null && result == null)) {
            throw new LauncherException(LauncherException.Reason.MALFORMED_RESPONSE, "the answer to the " + method
                    + " request should carry " + (resultKey == null ? "no entries" : "only " + resultKey)
                    + ": \"" + line + "\"");
        }
        if ("clientId".equals(resultKey) && !CLIENT_ID.matcher(result).matches()) {
            throw new LauncherException(LauncherException.Reason.MALFORMED_RESPONSE,
                    "the client id in the answer is not 16 digits and capital letters: \"" + result + "\"");
        }
        return result;
    }

    /**
     * Splits an answer line. The request id comes first and as the launcher
     * decoded it, unencoded; every other value is percent-encoded.
     *
     * @return reqId and the entries, decoded, in line order; null if the line is not of that form
     */
    static Map<String, String> parseAnswer(String line) {
        if (!line.startsWith("reqId=")) {
            return null;
        }
        String[] pieces = line.substring("reqId=".length()).split("&", -1);
        Map<String, String> entries = new LinkedHashMap<>();
        entries.put("reqId", pieces[0]);
        for (int i = 1; i < pieces.length; i++) {
            int eq = pieces[i].indexOf('=');
            if (eq <= 0) {
                return null;
            }
            String key = pieces[i].substring(0, eq);
            String value = Percent.decode(pieces[i].substring(eq + 1));
            if (value == null || entries.put(key, value) != null) {
                return null;
            }
        }
        return entries;
    }
}
