package org.veltrix.packager;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.io.ByteArrayOutputStream;
import java.io.IOException;
import java.io.PrintStream;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.List;
import java.util.function.Function;
import java.util.stream.Stream;
import org.junit.jupiter.api.BeforeEach;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.io.TempDir;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.Arguments;
import org.junit.jupiter.params.provider.MethodSource;

/** The packager's command line: what it writes, and what it refuses before writing anything. */
class PackagerTest {
    @TempDir
    Path dir;
    Path archive;
    Path runtime;

    @BeforeEach
    void inputs() throws IOException {
        archive = Files.writeString(dir.resolve("app.jar"), "an archive");
        runtime = dir.resolve("jre");
        Files.createDirectories(runtime.resolve("bin"));
        Files.createDirectories(runtime.resolve("lib/security"));
        Files.writeString(runtime.resolve("bin/javaw.exe"), "javaw");
        Files.writeString(runtime.resolve("lib/security/java.policy"), "policy");
    }

    record Run(int status, String out, String err) {
    }

    Run run(Packager.TemplateSource template, String... args) {
        ByteArrayOutputStream out = new ByteArrayOutputStream();
        ByteArrayOutputStream err = new ByteArrayOutputStream();
        int status = Packager.run(args, template, new PrintStream(out, true, StandardCharsets.UTF_8),
                new PrintStream(err, true, StandardCharsets.UTF_8));
        return new Run(status, out.toString(StandardCharsets.UTF_8), err.toString(StandardCharsets.UTF_8));
    }

    Run run(String... args) {
        return run(LauncherImageTest::template, args);
    }

    static List<String> tree(Path root) throws IOException {
        List<String> names = new ArrayList<>();
        if (Files.exists(root)) {
            try (Stream<Path> walk = Files.walk(root)) {
                walk.forEach(p -> names.add(root.relativize(p).toString()));
            }
        }
        names.sort(null);
        return names;
    }

    @Test
    void laysOutTheInstallation() throws Exception {
        Path out = dir.resolve("out");
        Run r = run("--archive", archive.toString(), "--runtime", runtime.toString(), "--output", out.toString());
        String md5 = Packager.md5(archive);
        assertEquals(0, r.status(), r.err());
        assertEquals("veltrix.exe\nlibs/veltrix.jar\nruntime/ (2 files)\nmd5: " + md5 + "\n", r.out());
        assertEquals("", r.err());
        assertEquals(List.of("", "libs", "libs/veltrix.jar", "runtime", "runtime/bin", "runtime/bin/javaw.exe",
                "runtime/lib", "runtime/lib/security", "runtime/lib/security/java.policy", "veltrix.exe"), tree(out));
        assertArrayEquals(Files.readAllBytes(archive), Files.readAllBytes(out.resolve("libs/veltrix.jar")));
        assertArrayEquals(LauncherImage.of(LauncherImageTest.template()).stamp(md5),
                Files.readAllBytes(out.resolve("veltrix.exe")));
        assertEquals("policy", Files.readString(out.resolve("runtime/lib/security/java.policy")));
    }

    @Test
    void stampsTheDesktopNoticesOnWhenAsked() throws Exception {
        Path out = dir.resolve("out");
        // A flag without a value, anywhere among the options.
        Run r = run("--archive", archive.toString(), "--desktop-notices", "--runtime", runtime.toString(),
                "--output", out.toString());
        assertEquals(0, r.status(), r.err());
        assertArrayEquals(LauncherImage.of(LauncherImageTest.template()).stamp(Packager.md5(archive), true),
                Files.readAllBytes(out.resolve("veltrix.exe")));
    }

    @Test
    void zipsTheTreeInAFixedOrderAndTime() throws Exception {
        Path zip = dir.resolve("dist/app.zip");
        Run r = run("--archive", archive.toString(), "--runtime", runtime.toString(),
                "--output", dir.resolve("out").toString(), "--zip", zip.toString());
        assertEquals(0, r.status(), r.err());
        assertTrue(r.out().contains("zip: " + zip + "\n"), r.out());
        List<String> names = new ArrayList<>();
        try (java.util.zip.ZipFile z = new java.util.zip.ZipFile(zip.toFile())) {
            z.stream().forEach(e -> {
                names.add(e.getName());
                assertEquals(Packager.ZIP_TIME, e.getTimeLocal(), e.getName());
            });
        }
        assertEquals(List.of("libs/", "libs/veltrix.jar", "runtime/", "runtime/bin/", "runtime/bin/javaw.exe",
                "runtime/lib/", "runtime/lib/security/", "runtime/lib/security/java.policy", "veltrix.exe"), names);
    }

    static Stream<Arguments> refusals() {
        Function<PackagerTest, String[]> ok = t -> t.args(t.archive, t.runtime, t.dir.resolve("out"));
        return Stream.of(
                Arguments.of("missing archive", (Function<PackagerTest, String[]>) t ->
                        t.args(t.dir.resolve("none.jar"), t.runtime, t.dir.resolve("out")),
                        1, "no archive file: "),
                Arguments.of("archive is a directory", (Function<PackagerTest, String[]>) t ->
                        t.args(t.runtime, t.runtime, t.dir.resolve("out")), 1, "no archive file: "),
                Arguments.of("missing runtime", (Function<PackagerTest, String[]>) t ->
                        t.args(t.archive, t.dir.resolve("none"), t.dir.resolve("out")), 1, "no runtime directory: "),
                Arguments.of("runtime without javaw.exe", (Function<PackagerTest, String[]>) t ->
                        t.args(t.archive, t.runtime.resolve("lib"), t.dir.resolve("out")),
                        1, "the runtime holds no bin/javaw.exe: "),
                Arguments.of("output not empty", (Function<PackagerTest, String[]>) t ->
                        t.args(t.archive, t.dir.resolve("full"), t.dir.resolve("full")),
                        1, "the output directory is not empty: "),
                Arguments.of("output is a file", (Function<PackagerTest, String[]>) t ->
                        t.args(t.archive, t.runtime, t.archive), 1, "the output is not a directory: "),
                Arguments.of("output inside the runtime", (Function<PackagerTest, String[]>) t ->
                        t.args(t.archive, t.runtime, t.runtime.resolve("out")),
                        1, "the output directory is inside the runtime directory: "),
                Arguments.of("ZIP inside the output", (Function<PackagerTest, String[]>) t ->
                        t.with(ok.apply(t), "--zip", t.dir.resolve("out/a.zip").toString()),
                        1, "the ZIP file is inside the output directory: "),
                Arguments.of("ZIP is a directory", (Function<PackagerTest, String[]>) t ->
                        t.with(ok.apply(t), "--zip", t.runtime.toString()), 1, "the ZIP file names a directory: "),
                Arguments.of("ZIP is the archive", (Function<PackagerTest, String[]>) t ->
                        t.with(ok.apply(t), "--zip", t.archive.toString()), 1, "the ZIP file is the archive: "),
                Arguments.of("unknown option", (Function<PackagerTest, String[]>) t ->
                        t.with(ok.apply(t), "--icon", "x"), 2, "unknown option --icon"),
                Arguments.of("option twice", (Function<PackagerTest, String[]>) t ->
                        t.with(ok.apply(t), "--archive", t.archive.toString()), 2, "--archive given twice"),
                Arguments.of("no output", (Function<PackagerTest, String[]>) t ->
                        new String[] {"--archive", t.archive.toString(), "--runtime", t.runtime.toString()},
                        2, "--archive, --runtime and --output are needed"),
                Arguments.of("desktop notices twice", (Function<PackagerTest, String[]>) t ->
                        t.with(ok.apply(t), "--desktop-notices", "--desktop-notices"),
                        2, "--desktop-notices given twice"),
                Arguments.of("no value", (Function<PackagerTest, String[]>) t ->
                        t.with(ok.apply(t), "--zip"), 2, "no value after --zip"));
    }

    String[] args(Path archive, Path runtime, Path output) {
        return new String[] {"--archive", archive.toString(), "--runtime", runtime.toString(),
            "--output", output.toString()};
    }

    String[] with(String[] args, String... more) {
        String[] all = new String[args.length + more.length];
        System.arraycopy(args, 0, all, 0, args.length);
        System.arraycopy(more, 0, all, args.length, more.length);
        return all;
    }

    @ParameterizedTest(name = "{0}")
    @MethodSource("refusals")
    void refusesBeforeWritingAnything(String name, Function<PackagerTest, String[]> args, int status, String message)
            throws Exception {
        // A non-empty output directory that is also a runtime: only its emptiness is wrong.
        Files.createDirectories(dir.resolve("full/bin"));
        Files.writeString(dir.resolve("full/bin/javaw.exe"), "javaw");
        List<String> before = tree(dir);
        Run r = run(args.apply(this));
        assertEquals(status, r.status());
        assertTrue(r.err().startsWith("veltrix-packager: " + message), r.err());
        assertEquals(status == 2 ? 2 : 1, r.err().lines().count(), r.err());
        assertEquals("", r.out());
        assertEquals(before, tree(dir));
    }

    @Test
    void refusesATemplateWithoutExactlyOneSlotBeforeWritingAnything() throws Exception {
        byte[] twoSlots = LauncherImageTest.template();
        int at = LauncherImage.indexOf(twoSlots, LauncherImage.MARKER, 0);
        System.arraycopy(twoSlots, at, twoSlots, 0x40, 16 + 33);
        for (Packager.TemplateSource template : List.<Packager.TemplateSource>of(() -> twoSlots,
                () -> "no template".getBytes(StandardCharsets.US_ASCII))) {
            List<String> before = tree(dir);
            Run r = run(template, args(archive, runtime, dir.resolve("out")));
            assertEquals(1, r.status());
            assertTrue(r.err().startsWith("veltrix-packager: cannot use the launcher template: the template "), r.err());
            assertEquals(1, r.err().lines().count());
            assertEquals(before, tree(dir));
        }
        assertFalse(Files.exists(dir.resolve("out")));
    }
}
