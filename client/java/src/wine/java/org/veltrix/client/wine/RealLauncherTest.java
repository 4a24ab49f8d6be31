package org.veltrix.client.wine;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.io.IOException;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.time.Duration;
import java.util.ArrayList;
import java.util.List;
import java.util.concurrent.TimeUnit;
import org.junit.jupiter.api.AfterEach;
import org.junit.jupiter.api.BeforeEach;
import org.junit.jupiter.api.Tag;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.TestInfo;
import org.veltrix.client.LauncherClient;
import org.veltrix.client.LauncherException;

/**
 * The client against the real veltrix.exe under Wine. Each test lays out an
 * installation (the launcher, the archive it was stamped for, and a
 * runtime\bin\javaw.exe that is a script recording the arguments it got),
 * starts the launcher, and talks to it with the token and port the script
 * recorded, as the application would.
 *
 * <p>Configured by system properties: veltrix.launcher (a veltrix.exe),
 * veltrix.archive (the archive it accepts), veltrix.winesession
 * (scripts/wine-session.sh, which runs a program under Wine in the build's
 * environment), veltrix.wineprefix, veltrix.lnkinfo, veltrix.lnkread
 * (lnk_read.exe) and veltrix.work (a scratch directory).
 */
@Tag("wine")
class RealLauncherTest {
    private static final Duration GUARD = Duration.ofSeconds(90);

    private Path install;
    private Process launcher;

    private static String property(String name) {
        String v = System.getProperty(name);
        if (v == null || v.isEmpty()) {
            throw new IllegalStateException("system property " + name + " is not set");
        }
        return v;
    }

    private static Path prefix() {
        return Path.of(property("veltrix.wineprefix"));
    }

    /** The Windows name Wine gives a host path: drive Z is the host's root. */
    private static String windowsPath(Path host) {
        return "Z:" + host.toAbsolutePath().toString().replace('/', '\\');
    }

    /** Runs a program under Wine through the session script, which sets Wine's environment. */
    private static ProcessBuilder wine(String... args) {
        List<String> command = new ArrayList<>(
                List.of("sh", property("veltrix.winesession"), prefix().toString(), "run"));
        command.addAll(List.of(args));
        return new ProcessBuilder(command);
    }

    @BeforeEach
    void startLauncher(TestInfo test) throws IOException {
        install = Path.of(property("veltrix.work"), test.getTestMethod().orElseThrow().getName());
        deleteTree(install);
        Files.createDirectories(install.resolve("libs"));
        Files.createDirectories(install.resolve("runtime/bin"));
        Files.copy(Path.of(property("veltrix.launcher")), install.resolve("veltrix.exe"));
        Files.copy(Path.of(property("veltrix.archive")), install.resolve("libs/veltrix.jar"));
        // The stand-in runtime: writes its arguments, one per line, and ends.
        Path javaw = install.resolve("runtime/bin/javaw.exe");
        Files.writeString(javaw, "#!/bin/sh\n"
                + "out=\"$(dirname \"$0\")/../../args.txt\"\n"
                + "printf '%s\\n' \"$@\" > \"$out.tmp\" && mv \"$out.tmp\" \"$out\"\n");
        assertTrue(javaw.toFile().setExecutable(true));

        ProcessBuilder b = wine("./veltrix.exe").directory(install.toFile());
        b.redirectOutput(install.resolve("launcher.out").toFile());
        b.redirectError(install.resolve("launcher.err").toFile());
        launcher = b.start();
    }

    @AfterEach
    void stopLauncher() throws InterruptedException {
        if (launcher != null && launcher.isAlive()) {
            launcher.destroyForcibly();
            launcher.waitFor(GUARD.toSeconds(), TimeUnit.SECONDS);
        }
    }

    /** The application's arguments as the launcher composed them. */
    private String[] applicationArgs() throws Exception {
        Path args = install.resolve("args.txt");
        long limit = System.nanoTime() + GUARD.toNanos();
        while (!Files.exists(args)) {
            assertTrue(System.nanoTime() < limit, "the launcher started no javaw.exe; its errors: " + errors());
            // A launcher that ended before it composed the command line never
            // starts the runtime; one that did may end before the script writes.
            assertTrue(launcher.isAlive() || Files.exists(args) || errors().contains("&jvm_args = ["),
                    "the launcher ended without starting javaw.exe: " + errors());
            Thread.sleep(20);
        }
        String[] lines = Files.readAllLines(args, StandardCharsets.UTF_8).toArray(new String[0]);
        assertEquals(13, lines.length, String.join("|", lines));
        return lines;
    }

    private String errors() throws IOException {
        return Files.readString(install.resolve("launcher.err"), StandardCharsets.UTF_8);
    }

    /** Waits for the launcher to end and returns its standard error. */
    private String launcherEnd() throws Exception {
        assertTrue(launcher.waitFor(GUARD.toSeconds(), TimeUnit.SECONDS), "the launcher did not end");
        assertEquals(0, launcher.exitValue(), "exit status; errors: " + errors());
        return errors();
    }

    @Test
    void keepAliveAndTheClientIdOfTheWorkedExample() throws Exception {
        String[] args = applicationArgs();
        try (LauncherClient c = LauncherClient.connect(args)) {
            c.keepAlive();
            assertEquals("U4EMKPQEJNPP28RI", c.clientId("abc", "abc", "1.0", "Windows 10"));
            c.keepAlive();
            // Derived once per run: other facts get the same id.
            assertEquals("U4EMKPQEJNPP28RI", c.clientId("other", "PC", "10.0", "Windows 11"));
        }
        String err = launcherEnd();
        assertTrue(err.contains("\"" + args[11] + "\""), "the token as the launcher read it: " + err);
        assertTrue(err.endsWith("connection is closed\n"), err);
    }

    @Test
    void aShortcutReadBackByLnkinfoAndWine() throws Exception {
        Path archive = install.resolve("libs/veltrix.jar");
        Path folder = prefix().resolve("drive_c/veltrix-client-test");
        Files.createDirectories(folder);
        Path lnk = folder.resolve("archive.lnk");
        Files.deleteIfExists(lnk);
        String target = "C:\\veltrix-client-test\\archive.lnk";

        try (LauncherClient c = LauncherClient.connect(applicationArgs())) {
            c.createShortcut(windowsPath(archive), target);
            assertTrue(LauncherClient.isShellLink(lnk), "no shortcut at " + lnk + "; errors: " + errors());
            c.keepAlive();
        }
        assertTrue(launcherEnd().contains("connection is closed"));

        Process lnkinfo = new ProcessBuilder(property("veltrix.lnkinfo"), lnk.toString())
                .redirectErrorStream(true).start();
        String info = new String(lnkinfo.getInputStream().readAllBytes(), StandardCharsets.UTF_8);
        assertTrue(lnkinfo.waitFor(GUARD.toSeconds(), TimeUnit.SECONDS));
        assertEquals(0, lnkinfo.exitValue(), info);
        assertTrue(info.contains("File size\t\t\t: " + Files.size(archive) + " bytes"), info);
        assertTrue(info.contains("Working directory\t\t: " + windowsPath(archive.getParent())), info);

        Process shell = wine(property("veltrix.lnkread"), target).redirectErrorStream(true).start();
        String read = new String(shell.getInputStream().readAllBytes(), StandardCharsets.UTF_8);
        assertTrue(shell.waitFor(GUARD.toSeconds(), TimeUnit.SECONDS));
        assertEquals(0, shell.exitValue(), read);
        assertTrue(read.contains("target path:       " + windowsPath(archive)), read);
        deleteTree(folder);
    }

    @Test
    void aWrongTokenIsRefused() throws Exception {
        String[] args = applicationArgs();
        char first = args[11].charAt(0);
        args[11] = (Character.isUpperCase(first) ? Character.toLowerCase(first)
                : Character.isLowerCase(first) ? Character.toUpperCase(first) : first == '0' ? '1' : '0')
                + args[11].substring(1);
        try (LauncherClient c = LauncherClient.connect(args)) {
            LauncherException e = assertThrows(LauncherException.class, c::keepAlive);
            assertEquals(LauncherException.Reason.CLOSED, e.reason(), e.getMessage());
        }
        assertTrue(launcherEnd().contains("incorrect token\n"));
    }

    private static void deleteTree(Path root) throws IOException {
        if (!Files.exists(root)) {
            return;
        }
        try (var paths = Files.walk(root)) {
            for (Path p : paths.sorted((a, b) -> b.getNameCount() - a.getNameCount()).toList()) {
                Files.delete(p);
            }
        }
    }
}
