package org.veltrix.client;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertNull;
import static org.junit.jupiter.api.Assertions.assertSame;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.io.IOException;
import java.net.InetAddress;
import java.net.ServerSocket;
import java.net.SocketException;
import java.nio.file.Files;
import java.nio.file.Path;
import java.time.Duration;
import java.util.Map;
import java.util.stream.IntStream;
import java.util.stream.Stream;
import org.junit.jupiter.api.Nested;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.io.TempDir;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.Arguments;
import org.junit.jupiter.params.provider.MethodSource;

/** What the client puts on the wire and how it reads answers, without a connection. */
class CodecTest {

    @Nested
    class Encoding {
        static Stream<Arguments> values() {
            return Stream.of(
                    Arguments.of("", ""),
                    Arguments.of("AZaz09-._~", "AZaz09-._~"),
                    Arguments.of("a b", "a%20b"),
                    Arguments.of("Windows 10", "Windows%2010"),
                    Arguments.of("x+y/z", "x%2By%2Fz"),
                    Arguments.of("é", "%C3%A9"),
                    Arguments.of("\uD83D\uDE00", "%F0%9F%98%80"),
                    // A literal percent sign must not turn into an escape once decoded.
                    Arguments.of("%", "%25"),
                    Arguments.of("%41", "%2541"),
                    Arguments.of("x%26y", "x%2526y"),
                    // The launcher's five message ends, and VT, which is not one.
                    Arguments.of("\t\n\u000B\f\r ", "%09%0A%0B%0C%0D%20"),
                    Arguments.of("\u007F\u0001", "%7F%01"),
                    Arguments.of("C:\\Users\\me\\Desktop\\App.lnk", "C%3A%5CUsers%5Cme%5CDesktop%5CApp.lnk"),
                    Arguments.of("\u00FF\u0100", "%C3%BF%C4%80"));
        }

        @ParameterizedTest(name = "[{index}] {1}")
        @MethodSource("values")
        void encodesAsTheLauncherExpects(String value, String wire) throws Exception {
            assertEquals(wire, Percent.encode("v", value));
            // And the launcher's own reading gives the value back, as one entry.
            Map<String, String> read = LauncherModel.readRequest("method=m&v=" + wire);
            assertEquals(Map.of("method", "m", "v", value), read);
        }

        @Test
        void everyCharacterBelow0x80ButTheSeparatorsRoundTrips() throws Exception {
            for (char c = 1; c < 0x80; c++) {
                if (c == '&' || c == '=') {
                    continue;
                }
                String value = "<" + c + ">";
                String wire = Percent.encode("v", value);
                assertTrue(wire.matches("[A-Za-z0-9._~-]*(%[0-9A-F]{2}[A-Za-z0-9._~-]*)*"), wire);
                assertEquals(value, LauncherModel.readRequest("v=" + wire).get("v"), "char " + (int) c);
            }
        }

        static Stream<Arguments> unsendable() {
            return Stream.of(
                    Arguments.of("\0", "NUL"),
                    Arguments.of("ab\0", "NUL"),
                    Arguments.of("a&b", "'&'"),
                    Arguments.of("key=value", "'='"),
                    Arguments.of("\uD800", "surrogate"),
                    Arguments.of("a\uDC00b", "surrogate"),
                    Arguments.of("\uDE00\uD83D", "surrogate"),
                    Arguments.of(null, "null"));
        }

        @ParameterizedTest(name = "[{index}] {1}")
        @MethodSource("unsendable")
        void refusesWhatTheLauncherCannotReceive(String value, String why) {
            IllegalArgumentException e =
                    assertThrows(IllegalArgumentException.class, () -> Percent.encode("osName", value));
            assertTrue(e.getMessage().startsWith("osName"), e.getMessage());
            assertTrue(e.getMessage().contains(why), e.getMessage());
        }

        @Test
        void separatorsReallyCannotTravelEncoded() throws Exception {
            // Why '&' and '=' are refused: escaped, they still split the request.
            assertThrows(LauncherModel.Refused.class, () -> LauncherModel.readRequest("a=x%26y"));
            assertEquals(Map.of("a", "b"), LauncherModel.readRequest("a=b%3Dc"));
        }
    }

    @Nested
    class Answers {
        static Stream<Arguments> wellFormed() {
            return Stream.of(
                    Arguments.of("reqId=", Map.of("reqId", "")),
                    Arguments.of("reqId=7", Map.of("reqId", "7")),
                    Arguments.of("reqId=12&clientId=U4EMKPQEJNPP28RI",
                            Map.of("reqId", "12", "clientId", "U4EMKPQEJNPP28RI")),
                    Arguments.of("reqId=1&v=%C3%A9%c3%a9-._~", Map.of("reqId", "1", "v", "éé-._~")),
                    Arguments.of("reqId=1&v=", Map.of("reqId", "1", "v", "")),
                    // The request id comes back as the launcher decoded it, not encoded.
                    Arguments.of("reqId=a b", Map.of("reqId", "a b")));
        }

        @ParameterizedTest(name = "[{index}] {0}")
        @MethodSource("wellFormed")
        void reads(String line, Map<String, String> expected) {
            assertEquals(expected, LauncherClient.parseAnswer(line));
        }

        @ParameterizedTest(name = "[{index}] \"{0}\"")
        @MethodSource("org.veltrix.client.CodecTest#malformedAnswers")
        void refusesAnythingElse(String line) {
            assertNull(LauncherClient.parseAnswer(line));
        }
    }

    static Stream<String> malformedAnswers() {
        return Stream.of("", "reqid=1", "reqId", " reqId=1", "reqId=1&", "reqId=1&&a=1", "reqId=1&=x",
                "reqId=1&clientId", "reqId=1&a=%", "reqId=1&a=%4", "reqId=1&a=%zz", "reqId=1&a=%C3",
                "reqId=1&a=%FF", "reqId=1&a=b c", "reqId=1&a=+", "reqId=1&a=\u00E9", "reqId=1&a=1&a=2",
                "reqId=1&reqId=1");
    }

    @Nested
    class Failures {
        static Stream<Arguments> failures() {
            var closed = LauncherException.Reason.CLOSED;
            return Stream.of(
                    Arguments.of(new SocketException("Connection reset"), false, closed),
                    Arguments.of(new SocketException("Broken pipe"), false, closed),
                    // The JDK's words for WSAECONNABORTED on Windows, the launcher's
                    // end of the connection aborted: no "reset", no "broken pipe".
                    Arguments.of(new SocketException("Software caused connection abort: recv failed"), false, closed),
                    Arguments.of(new SocketException("An established connection was aborted by the software in your"
                            + " host machine"), false, closed),
                    Arguments.of(new SocketException(), false, closed),
                    // The words decide nothing: what is not the socket's failing is not a lost connection.
                    Arguments.of(new IOException("Connection reset"), false, LauncherException.Reason.IO_ERROR),
                    Arguments.of(new IOException("disk full"), true, closed));
        }

        @ParameterizedTest(name = "[{index}] {0}, closed by the client: {1}")
        @MethodSource("failures")
        void areToldByTypeAndStateNotByText(IOException failure, boolean closedByClient, LauncherException.Reason r) {
            LauncherException e = LauncherClient.connectionFailure("no answer", failure, closedByClient);
            assertEquals(r, e.reason(), e.getMessage());
            assertSame(failure, e.getCause());
        }
    }

    @Nested
    class Arguments_ {
        static Stream<Arguments> refused() {
            String token = FakeLauncher.TOKEN;
            return Stream.of(
                    Arguments.of(new String[] {}, "got 0 arguments"),
                    Arguments.of(new String[] {"16384"}, "got 1 argument"),
                    Arguments.of(new String[] {"short", "16384"}, "access token"),
                    Arguments.of(new String[] {token + "x", "16384"}, "access token"),
                    Arguments.of(new String[] {token.substring(1), "16384"}, "access token"),
                    Arguments.of(new String[] {token.substring(1) + "-", "16384"}, "access token"),
                    Arguments.of(new String[] {token.substring(1) + "é", "16384"}, "access token"),
                    // Token and port the wrong way round.
                    Arguments.of(new String[] {"16384", token}, "access token"),
                    Arguments.of(new String[] {null, "16384"}, "access token"),
                    Arguments.of(new String[] {token, "0"}, "port"),
                    Arguments.of(new String[] {token, "65536"}, "port"),
                    Arguments.of(new String[] {token, "123456"}, "port"),
                    Arguments.of(new String[] {token, "-1"}, "port"),
                    Arguments.of(new String[] {token, "+80"}, "port"),
                    Arguments.of(new String[] {token, "80 "}, "port"),
                    Arguments.of(new String[] {token, ""}, "port"),
                    Arguments.of(new String[] {token, null}, "port"),
                    Arguments.of(new String[] {token, "16384", "extra"}, "access token"));
        }

        @ParameterizedTest(name = "[{index}] {1}")
        @MethodSource("refused")
        void connectRefusesArgumentsThatDoNotEndInTokenAndPort(String[] args, String fragment) {
            IllegalArgumentException e =
                    assertThrows(IllegalArgumentException.class, () -> LauncherClient.connect(args));
            assertTrue(e.getMessage().contains(fragment), e.getMessage());
        }

        @Test
        void timeLimitsMustBePositive() {
            String[] args = {FakeLauncher.TOKEN, "16384"};
            for (Duration bad : new Duration[] {Duration.ZERO, Duration.ofMillis(-1), Duration.ofDays(30)}) {
                assertThrows(IllegalArgumentException.class, () -> LauncherClient.connect(args, bad), bad::toString);
            }
        }

        @Test
        void aPortWithoutLauncherIsRefused() throws IOException {
            int port;
            try (ServerSocket s = new ServerSocket(0, 1, InetAddress.getByAddress(new byte[] {127, 0, 0, 1}))) {
                port = s.getLocalPort();
            }
            LauncherException e = assertThrows(LauncherException.class,
                    () -> LauncherClient.connect(new String[] {FakeLauncher.TOKEN, Integer.toString(port)}));
            assertEquals(LauncherException.Reason.REFUSED, e.reason());
            assertTrue(e.getMessage().contains("127.0.0.1:" + port), e.getMessage());
        }
    }

    @Nested
    class ShellLinkCheck {
        @TempDir
        Path dir;

        static final byte[] HEADER = {0x4C, 0, 0, 0, 0x01, 0x14, 0x02, 0, 0, 0, 0, 0, (byte) 0xC0, 0, 0, 0, 0, 0, 0, 0x46};

        @Test
        void tellsAShellLinkFromAnythingElse() throws IOException {
            byte[] link = new byte[76];
            System.arraycopy(HEADER, 0, link, 0, HEADER.length);
            assertTrue(LauncherClient.isShellLink(Files.write(dir.resolve("ok.lnk"), link)));
            assertTrue(LauncherClient.isShellLink(Files.write(dir.resolve("header-only.lnk"), HEADER)));

            assertFalse(LauncherClient.isShellLink(dir.resolve("missing.lnk")));
            assertFalse(LauncherClient.isShellLink(dir));
            assertFalse(LauncherClient.isShellLink(Files.write(dir.resolve("empty.lnk"), new byte[0])));
            byte[] shortened = new byte[HEADER.length - 1];
            System.arraycopy(HEADER, 0, shortened, 0, shortened.length);
            assertFalse(LauncherClient.isShellLink(Files.write(dir.resolve("short.lnk"), shortened)));
            // One byte changed anywhere in the header is something else.
            IntStream.range(0, HEADER.length).forEach(i -> {
                byte[] changed = link.clone();
                changed[i] ^= 0x01;
                try {
                    assertFalse(LauncherClient.isShellLink(Files.write(dir.resolve("x" + i + ".lnk"), changed)),
                            "byte " + i);
                } catch (IOException e) {
                    throw new AssertionError(e);
                }
            });
        }
    }
}
