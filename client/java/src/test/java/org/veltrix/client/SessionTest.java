package org.veltrix.client;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTimeoutPreemptively;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.nio.charset.StandardCharsets;
import java.time.Duration;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;
import java.util.Map;
import java.util.concurrent.ExecutorService;
import java.util.concurrent.Executors;
import java.util.concurrent.Future;
import java.util.concurrent.TimeUnit;
import java.util.function.Consumer;
import java.util.stream.Stream;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.Arguments;
import org.junit.jupiter.params.provider.MethodSource;

/**
 * Sessions against the in-process fake launcher. Every test ends by checking
 * that the fake saw nothing a launcher would drop or refuse. The only time
 * limits are generous guards against hangs, never measurements.
 */
class SessionTest {
    private static final Duration GUARD = Duration.ofSeconds(30);
    private static final Duration SHORT = Duration.ofMillis(300);

    /** A call on a connected client, named for the test report. */
    record Call(String name, Consumer<LauncherClient> body) {
        @Override
        public String toString() {
            return name;
        }
    }

    interface Body {
        void run(LauncherClient c) throws Exception;
    }

    static Call call(String name, Body body) {
        return new Call(name, c -> {
            try {
                body.run(c);
            } catch (RuntimeException e) {
                throw e;
            } catch (Exception e) {
                throw new WrappedException(e);
            }
        });
    }

    static final class WrappedException extends RuntimeException {
        private static final long serialVersionUID = 1L;

        WrappedException(Exception e) {
            super(e);
        }
    }

    static LauncherException launcherFailure(Call call, LauncherClient client) {
        WrappedException w = assertThrows(WrappedException.class, () -> call.body().accept(client), call.name());
        assertTrue(w.getCause() instanceof LauncherException, () -> "not a LauncherException: " + w.getCause());
        return (LauncherException) w.getCause();
    }

    static final Call KEEP_ALIVE = call("keepAlive", LauncherClient::keepAlive);
    static final Call CLIENT_ID = call("clientId", c -> c.clientId("abc", "abc", "1.0", "Windows 10"));
    static final Call SHORTCUT = call("createShortcut", c -> c.createShortcut("C:\\app\\a.exe", "C:\\tmp\\a.lnk"));

    private static void assertClean(FakeLauncher fake) {
        assertEquals(List.of(), fake.violations);
    }

    @Test
    void theTokenGoesOutAsItselfAndALineFeed() throws Exception {
        try (FakeLauncher fake = FakeLauncher.start(); LauncherClient c = LauncherClient.connect(fake.args("-x"))) {
            c.keepAlive();
            assertArrayEquals((FakeLauncher.TOKEN + "\n").getBytes(StandardCharsets.US_ASCII), fake.tokenBytes);
            c.close();
            assertEquals(FakeLauncher.Ending.CONNECTION_CLOSED, fake.awaitEnding());
            assertClean(fake);
        }
    }

    @Test
    void aFirstRequestWaitingBehindTheTokenIsNotLost() throws Exception {
        // The fake's first receive happens only when the token line and the
        // whole keepAlive request are both waiting, so one receive holds both:
        // the launcher keeps what follows the token, and the client need not
        // wait between the two.
        int both = (FakeLauncher.TOKEN + "\nmethod=keepAlive\n").length();
        try (FakeLauncher fake = FakeLauncher.startLateReader(new FakeLauncher.LauncherLike(), both);
                LauncherClient c = LauncherClient.connect(fake.args(), GUARD)) {
            assertTimeoutPreemptively(GUARD, c::keepAlive);
            assertEquals(List.of("method=keepAlive"), fake.messages);
            c.close();
            fake.awaitEnding();
            assertClean(fake);
        }
    }

    @Test
    void requestsAreOneLineEachWithTheirOwnIds() throws Exception {
        FakeLauncher.LauncherLike launcher = new FakeLauncher.LauncherLike();
        try (FakeLauncher fake = FakeLauncher.start(launcher); LauncherClient c = LauncherClient.connect(fake.args())) {
            c.keepAlive();
            assertEquals("U4EMKPQEJNPP28RI", c.clientId("abc", "abc", "1.0", "Windows 10"));
            c.createShortcut("C:\\app\\a.exe", "C:\\tmp\\a.lnk");
            c.keepAlive();
            // The launcher derives the id once per run; the client passes the first one on.
            assertEquals("U4EMKPQEJNPP28RI", c.clientId("other", "PC", "11", "Windows 11"));
            assertEquals(List.of(
                    "method=keepAlive",
                    "method=clientId&reqId=1&deviceId=abc&deviceName=abc&deviceVersion=1.0&osName=Windows%2010",
                    "method=mslnk&reqId=2&source=C%3A%5Capp%5Ca.exe&target=C%3A%5Ctmp%5Ca.lnk",
                    "method=keepAlive",
                    "method=clientId&reqId=3&deviceId=other&deviceName=PC&deviceVersion=11&osName=Windows%2011"),
                    fake.messages);
            assertArrayEquals(new String[] {"C:\\app\\a.exe", "C:\\tmp\\a.lnk"}, launcher.shortcuts.get(0));
            c.close();
            assertEquals(FakeLauncher.Ending.CONNECTION_CLOSED, fake.awaitEnding());
            assertClean(fake);
        }
    }

    @Test
    void textsReachTheLauncherAsTheyWere() throws Exception {
        String[] facts = {"é%41 x", "Ünïcødé \uD83D\uDE00", "10.0.19045\t+", "Windows 10 Pro\r\n~"};
        String source = "C:\\Program Files\\Flow 100%\\app (1).exe";
        String target = "C:\\Users\\Zoë\\Desktop\\Flow;1 #2.lnk";
        FakeLauncher.LauncherLike launcher = new FakeLauncher.LauncherLike();
        try (FakeLauncher fake = FakeLauncher.start(launcher); LauncherClient c = LauncherClient.connect(fake.args())) {
            String id = c.clientId(facts[0], facts[1], facts[2], facts[3]);
            c.createShortcut(source, target);
            assertEquals(LauncherModel.clientId(facts[0], facts[1], facts[2], facts[3]), id);
            Map<String, String> asRead = fake.requests.get(0);
            assertEquals(facts[0], asRead.get("deviceId"));
            assertEquals(facts[1], asRead.get("deviceName"));
            assertEquals(facts[2], asRead.get("deviceVersion"));
            assertEquals(facts[3], asRead.get("osName"));
            assertArrayEquals(new String[] {source, target}, launcher.shortcuts.get(0));
            for (String m : fake.messages) {
                assertTrue(m.chars().allMatch(ch -> ch > 0x20 && ch < 0x7F), m);
            }
            c.close();
            fake.awaitEnding();
            assertClean(fake);
        }
    }

    static Stream<Arguments> inputTheLauncherCannotTake() {
        return Stream.of(
                Arguments.of(call("NUL in deviceId", c -> c.clientId("a\0", "b", "c", "d")), "deviceId"),
                Arguments.of(call("& in deviceName", c -> c.clientId("a", "R&D", "c", "d")), "deviceName"),
                Arguments.of(call("= in deviceVersion", c -> c.clientId("a", "b", "v=1", "d")), "deviceVersion"),
                Arguments.of(call("surrogate in osName", c -> c.clientId("a", "b", "c", "\uD800")), "osName"),
                Arguments.of(call("null osName", c -> c.clientId("a", "b", "c", null)), "osName"),
                Arguments.of(call("& in source", c -> c.createShortcut("C:\\A&B\\a.exe", "C:\\a.lnk")), "source"),
                Arguments.of(call("= in target", c -> c.createShortcut("C:\\a.exe", "C:\\a=b.lnk")), "target"),
                Arguments.of(call("NUL in target", c -> c.createShortcut("C:\\a.exe", "C:\\a\0.lnk")), "target"),
                Arguments.of(call("drive as source", c -> c.createShortcut("C:\\", "C:\\a.lnk")), "source"),
                Arguments.of(call("bare drive as source", c -> c.createShortcut("D:", "C:\\a.lnk")), "source"),
                Arguments.of(call("root as source", c -> c.createShortcut("\\", "C:\\a.lnk")), "source"));
    }

    @ParameterizedTest(name = "[{index}] {0}")
    @MethodSource("inputTheLauncherCannotTake")
    void refusedInputSendsNothingAndLeavesTheConnectionUsable(Call call, String parameter) throws Exception {
        try (FakeLauncher fake = FakeLauncher.start(); LauncherClient c = LauncherClient.connect(fake.args())) {
            IllegalArgumentException e = assertThrows(IllegalArgumentException.class, () -> call.body().accept(c));
            assertTrue(e.getMessage().startsWith(parameter), e.getMessage());
            assertTrue(c.isOpen());
            c.keepAlive();
            assertEquals(List.of("method=keepAlive"), fake.messages);
            c.close();
            fake.awaitEnding();
            assertClean(fake);
        }
    }

    /** An answer the client must not take, and why. */
    record BadAnswer(Call call, String answer, LauncherException.Reason reason) {
        @Override
        public String toString() {
            return call + " answered " + answer.replace("\n", "\\n");
        }
    }

    static Stream<BadAnswer> badAnswers() {
        var wrongId = LauncherException.Reason.WRONG_REQUEST_ID;
        var malformed = LauncherException.Reason.MALFORMED_RESPONSE;
        return Stream.of(
                new BadAnswer(CLIENT_ID, "reqId=2&clientId=U4EMKPQEJNPP28RI\n", wrongId),
                new BadAnswer(CLIENT_ID, "reqId=&clientId=U4EMKPQEJNPP28RI\n", wrongId),
                new BadAnswer(CLIENT_ID, "reqId=01&clientId=U4EMKPQEJNPP28RI\n", wrongId),
                new BadAnswer(KEEP_ALIVE, "reqId=1\n", wrongId),
                new BadAnswer(SHORTCUT, "reqId=\n", wrongId),
                new BadAnswer(SHORTCUT, "reqId=2\n", wrongId),
                new BadAnswer(CLIENT_ID, "\n", malformed),
                new BadAnswer(CLIENT_ID, "reqId=1\n", malformed),
                new BadAnswer(CLIENT_ID, "reqId=1&clientId=U4EM\n", malformed),
                new BadAnswer(CLIENT_ID, "reqId=1&clientId=u4emkpqejnpp28ri\n", malformed),
                new BadAnswer(CLIENT_ID, "reqId=1&clientId=U4EMKPQEJNPP28RI&x=1\n", malformed),
                new BadAnswer(CLIENT_ID, "reqId=1&clientId=U4EMKPQEJNPP28RI\r\n", malformed),
                new BadAnswer(KEEP_ALIVE, "reqId=&clientId=U4EMKPQEJNPP28RI\n", malformed),
                new BadAnswer(KEEP_ALIVE, "ok\n", malformed),
                new BadAnswer(KEEP_ALIVE, "reqId=" + "x".repeat(LauncherClient.MAX_RESPONSE_LENGTH) + "\n", malformed));
    }

    @ParameterizedTest(name = "[{index}] {0}")
    @MethodSource("badAnswers")
    void anUnexpectedAnswerFailsAndGivesUpTheConnection(BadAnswer bad) throws Exception {
        try (FakeLauncher fake = FakeLauncher.start(r -> FakeLauncher.Reply.send(bad.answer()));
                LauncherClient c = LauncherClient.connect(fake.args())) {
            LauncherException e = assertTimeoutPreemptively(GUARD, () -> launcherFailure(bad.call(), c));
            assertEquals(bad.reason(), e.reason(), e.getMessage());
            assertFalse(c.isOpen());
            assertEquals(LauncherException.Reason.CLOSED, launcherFailure(KEEP_ALIVE, c).reason());
            assertEquals(FakeLauncher.Ending.CONNECTION_CLOSED, fake.awaitEnding());
            assertEquals(1, fake.messages.size());
            assertClean(fake);
        }
    }

    /** The deviceId that makes the first clientId request exactly {@code length} bytes long. */
    static String deviceIdFor(int length) {
        String rest = "method=clientId&reqId=1&deviceId=&deviceName=b&deviceVersion=c&osName=d";
        return "a".repeat(length - rest.length());
    }

    /** The target that makes the first createShortcut request exactly {@code length} bytes long. */
    static String targetFor(int length) {
        String rest = "method=mslnk&reqId=1&source=C%3A%5Ca.exe&target=C%3A%5C";
        return "C:\\" + "t".repeat(length - rest.length());
    }

    static Stream<Arguments> requestLengths() {
        int max = LauncherClient.MAX_REQUEST_LENGTH;
        return Stream.of(
                Arguments.of(call("clientId at the limit", c -> c.clientId(deviceIdFor(max), "b", "c", "d")), true),
                Arguments.of(call("clientId one byte over", c -> c.clientId(deviceIdFor(max + 1), "b", "c", "d")),
                        false),
                // 209,715 characters, 419,430 bytes in UTF-8: over the limit only once encoded.
                Arguments.of(call("clientId over once encoded", c -> c.clientId("a", "é".repeat(max / 5), "c", "d")),
                        false),
                Arguments.of(call("createShortcut at the limit", c -> c.createShortcut("C:\\a.exe", targetFor(max))),
                        true),
                Arguments.of(call("createShortcut one byte over",
                        c -> c.createShortcut("C:\\a.exe", targetFor(max + 1))), false));
    }

    @ParameterizedTest(name = "[{index}] {0}")
    @MethodSource("requestLengths")
    void aRequestOverTheLaunchersLimitIsRefusedBeforeAnythingIsSent(Call call, boolean sent) throws Exception {
        try (FakeLauncher fake = FakeLauncher.start(); LauncherClient c = LauncherClient.connect(fake.args(), GUARD)) {
            if (sent) {
                assertTimeoutPreemptively(GUARD, () -> call.body().accept(c));
                assertEquals(LauncherClient.MAX_REQUEST_LENGTH, fake.messages.get(0).length());
            } else {
                IllegalArgumentException e =
                        assertThrows(IllegalArgumentException.class, () -> call.body().accept(c));
                assertTrue(e.getMessage().contains("1 MiB"), e.getMessage());
                assertTrue(c.isOpen());
                assertEquals(List.of(), fake.messages);
            }
            c.keepAlive();
            assertEquals("method=keepAlive", fake.messages.get(fake.messages.size() - 1));
            assertEquals(sent ? 2 : 1, fake.messages.size());
            c.close();
            assertEquals(FakeLauncher.Ending.CONNECTION_CLOSED, fake.awaitEnding());
            assertClean(fake);
        }
    }

    static Stream<Arguments> launcherEnds() {
        FakeLauncher.Script close = r -> FakeLauncher.Reply.sendThenClose("");
        FakeLauncher.Script reset = r -> FakeLauncher.Reply.reset();
        return Stream.of(
                Arguments.of("closes while the client waits", close, false),
                Arguments.of("resets while the client waits", reset, false),
                Arguments.of("resets before the client sends", new FakeLauncher.LauncherLike(), true));
    }

    // A real socket whose far end goes away, orderly or by a reset (linger
    // zero, then close). Whether the client's send or its wait for the answer
    // finds the connection gone, and whatever the system calls it, the
    // connection is CLOSED.
    @ParameterizedTest(name = "[{index}] the launcher {0}")
    @MethodSource("launcherEnds")
    void aConnectionTheLauncherEndsIsClosedHoweverItEnds(String how, FakeLauncher.Script script, boolean resetFirst)
            throws Exception {
        try (FakeLauncher fake = FakeLauncher.start(script);
                LauncherClient c = LauncherClient.connect(fake.args(), GUARD)) {
            if (resetFirst) {
                c.keepAlive();
                fake.reset();
                assertEquals(FakeLauncher.Ending.CONNECTION_CLOSED, fake.awaitEnding());
            }
            LauncherException e = assertTimeoutPreemptively(GUARD, () -> launcherFailure(CLIENT_ID, c));
            assertEquals(LauncherException.Reason.CLOSED, e.reason(), e.getMessage());
            assertFalse(c.isOpen());
            assertEquals(LauncherException.Reason.CLOSED, launcherFailure(KEEP_ALIVE, c).reason());
            assertClean(fake);
        }
    }

    static Stream<Arguments> cutAnswers() {
        return Stream.of(
                Arguments.of(CLIENT_ID, ""),
                Arguments.of(CLIENT_ID, "reqId=1&client"),
                Arguments.of(CLIENT_ID, "reqId=1&clientId=U4EMKPQEJNPP28RI"),
                Arguments.of(KEEP_ALIVE, "reqId="),
                Arguments.of(SHORTCUT, "req"));
    }

    @ParameterizedTest(name = "[{index}] {0} cut after \"{1}\"")
    @MethodSource("cutAnswers")
    void aLauncherThatClosesBeforeTheLineEndsIsAClosedConnection(Call call, String partial) throws Exception {
        try (FakeLauncher fake = FakeLauncher.start(r -> FakeLauncher.Reply.sendThenClose(partial));
                LauncherClient c = LauncherClient.connect(fake.args())) {
            LauncherException e = assertTimeoutPreemptively(GUARD, () -> launcherFailure(call, c));
            assertEquals(LauncherException.Reason.CLOSED, e.reason(), e.getMessage());
            assertTrue(e.getMessage().contains(partial), e.getMessage());
            assertFalse(c.isOpen());
            assertClean(fake);
        }
    }

    @ParameterizedTest(name = "[{index}] \"{0}\"")
    @MethodSource("partialAnswers")
    void noCompleteAnswerInTimeIsATimeOut(String partial) throws Exception {
        try (FakeLauncher fake = FakeLauncher.start(r -> FakeLauncher.Reply.send(partial));
                LauncherClient c = LauncherClient.connect(fake.args())) {
            c.setTimeout(SHORT);
            assertEquals(SHORT, c.timeout());
            LauncherException e = assertTimeoutPreemptively(GUARD, () -> launcherFailure(CLIENT_ID, c));
            assertEquals(LauncherException.Reason.TIMEOUT, e.reason(), e.getMessage());
            assertFalse(c.isOpen());
            // Giving up closes the connection, so the launcher ends too.
            assertEquals(FakeLauncher.Ending.CONNECTION_CLOSED, fake.awaitEnding());
            assertClean(fake);
        }
    }

    static Stream<String> partialAnswers() {
        return Stream.of("", "reqId=1&clientId=U4EM");
    }

    @Test
    void aWrongTokenShowsAsAClosedConnectionAtTheFirstRequest() throws Exception {
        try (FakeLauncher fake = FakeLauncher.start();
                LauncherClient c = LauncherClient.connect("0" + FakeLauncher.TOKEN.substring(1), fake.port(), GUARD)) {
            assertEquals(FakeLauncher.Ending.INCORRECT_TOKEN, fake.awaitEnding());
            LauncherException e = assertTimeoutPreemptively(GUARD, () -> launcherFailure(KEEP_ALIVE, c));
            assertEquals(LauncherException.Reason.CLOSED, e.reason(), e.getMessage());
            assertTrue(e.getMessage().contains("wrong token"), e.getMessage());
            assertClean(fake);
        }
    }

    @Test
    void closingEndsTheSessionAndEveryLaterCall() throws Exception {
        try (FakeLauncher fake = FakeLauncher.start(); LauncherClient c = LauncherClient.connect(fake.args())) {
            c.keepAlive();
            assertTrue(c.isOpen());
            c.close();
            c.close();
            assertFalse(c.isOpen());
            assertEquals(FakeLauncher.Ending.CONNECTION_CLOSED, fake.awaitEnding());
            for (Call call : List.of(KEEP_ALIVE, CLIENT_ID, SHORTCUT)) {
                assertEquals(LauncherException.Reason.CLOSED, launcherFailure(call, c).reason(), call.name());
            }
            assertEquals(List.of("method=keepAlive"), fake.messages);
            assertClean(fake);
        }
    }

    @Test
    void closingFromAnotherThreadEndsAWaitingRequest() throws Exception {
        ExecutorService pool = Executors.newSingleThreadExecutor();
        try (FakeLauncher fake = FakeLauncher.start(r -> FakeLauncher.Reply.none());
                LauncherClient c = LauncherClient.connect(fake.args(), GUARD)) {
            Future<LauncherException> waiting = pool.submit(() -> launcherFailure(CLIENT_ID, c));
            long limit = System.nanoTime() + GUARD.toNanos();
            while (fake.messages.isEmpty() && System.nanoTime() < limit) {
                Thread.sleep(5);
            }
            c.close();
            LauncherException e = waiting.get(GUARD.toSeconds(), TimeUnit.SECONDS);
            assertEquals(LauncherException.Reason.CLOSED, e.reason(), e.getMessage());
            assertEquals(FakeLauncher.Ending.CONNECTION_CLOSED, fake.awaitEnding());
            assertClean(fake);
        } finally {
            pool.shutdownNow();
        }
    }

    @Test
    void requestsFromManyThreadsGoOneAtATime() throws Exception {
        int threads = 8;
        int each = 30;
        FakeLauncher.LauncherLike launcher = new FakeLauncher.LauncherLike();
        ExecutorService pool = Executors.newFixedThreadPool(threads);
        try (FakeLauncher fake = FakeLauncher.start(launcher); LauncherClient c = LauncherClient.connect(fake.args())) {
            List<Future<?>> done = new ArrayList<>();
            for (int t = 0; t < threads; t++) {
                int thread = t;
                done.add(pool.submit(() -> {
                    for (int i = 0; i < each; i++) {
                        switch ((thread + i) % 3) {
                            case 0 -> c.keepAlive();
                            case 1 -> assertEquals("U4EMKPQEJNPP28RI", c.clientId("abc", "abc", "1.0", "Windows 10"));
                            default -> c.createShortcut("C:\\a.exe", "C:\\t" + thread + "-" + i + ".lnk");
                        }
                    }
                    return null;
                }));
            }
            for (Future<?> f : done) {
                f.get(GUARD.toSeconds(), TimeUnit.SECONDS);
            }
            // Ids are unique and rise in the order the requests went out.
            long[] ids = fake.requests.stream().filter(r -> r.containsKey("reqId"))
                    .mapToLong(r -> Long.parseLong(r.get("reqId"))).toArray();
            long[] sorted = ids.clone();
            Arrays.sort(sorted);
            assertArrayEquals(sorted, ids);
            assertEquals(ids.length, Arrays.stream(ids).distinct().count());
            assertEquals(threads * each, fake.messages.size());
            c.close();
            fake.awaitEnding();
            assertClean(fake);
        } finally {
            pool.shutdownNow();
        }
    }
}
