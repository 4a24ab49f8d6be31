package org.veltrix.packager;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertNull;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.io.ByteArrayOutputStream;
import java.io.File;
import java.io.IOException;
import java.io.PrintStream;
import java.net.StandardProtocolFamily;
import java.net.UnixDomainSocketAddress;
import java.nio.ByteBuffer;
import java.nio.ByteOrder;
import java.nio.channels.ServerSocketChannel;
import java.nio.charset.StandardCharsets;
import java.nio.file.FileVisitResult;
import java.nio.file.Files;
import java.nio.file.LinkOption;
import java.nio.file.Path;
import java.nio.file.SimpleFileVisitor;
import java.nio.file.attribute.BasicFileAttributes;
import java.nio.file.attribute.PosixFilePermissions;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;
import java.util.function.Function;
import java.util.stream.Stream;
import java.util.zip.ZipEntry;
import java.util.zip.ZipFile;
import java.util.zip.ZipOutputStream;
import org.junit.jupiter.api.AfterEach;
import org.junit.jupiter.api.Assumptions;
import org.junit.jupiter.api.BeforeEach;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.io.TempDir;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.Arguments;
import org.junit.jupiter.params.provider.MethodSource;
import org.junit.jupiter.params.provider.ValueSource;

/**
 * The packager's command line: what it writes, what it refuses, and that a
 * refusal or a failure leaves every input and the output path as they were.
 */
class PackagerTest {
    @TempDir
    Path dir;
    Path archive;
    Path runtime;
    Path out;
    /** Directories a case made unreadable, made readable again for the clean-up. */
    final List<Path> unreadable = new ArrayList<>();
    /** A tree too deep for a path to name, which only rm removes; and its first such path. */
    Path deep;
    Path tooDeep;

    @BeforeEach
    void inputs() throws IOException {
        archive = zipArchive(dir.resolve("app.jar"));
        runtime = dir.resolve("jre");
        Files.createDirectories(runtime.resolve("bin"));
        Files.createDirectories(runtime.resolve("lib/security"));
        Files.write(runtime.resolve("bin/javaw.exe"), windowsExecutable(0x8664, "PE\0\0"));
        Files.writeString(runtime.resolve("lib/security/java.policy"), "policy");
        out = dir.resolve("out");
    }

    @AfterEach
    void cleanUp() throws Exception {
        for (Path p : unreadable) {
            Files.setPosixFilePermissions(p, PosixFilePermissions.fromString("rwx------"));
        }
        if (deep != null) {
            assertEquals(0, new ProcessBuilder("rm", "-rf", deep.toString()).inheritIO().start().waitFor());
        }
    }

    /**
     * Directories nested under runtime/lib/deep until their paths are longer
     * than the system takes (4096 bytes on Linux): made level by level with
     * relative names, as only such a tree can be. Reading the runtime fails
     * there even for root, whom permission bits do not stop.
     */
    void tooDeepToName() throws Exception {
        String name = "d".repeat(200);
        deep = runtime.resolve("lib/deep");
        Files.createDirectory(deep);
        String nest = "cd \"$1\" && for i in $(seq 22); do mkdir $2 && cd -P $2 || exit 1; done";
        Process mkdirs = new ProcessBuilder("sh", "-c", nest, "sh", deep.toString(), name).inheritIO().start();
        assertEquals(0, mkdirs.waitFor());
        for (tooDeep = deep; tooDeep.toString().getBytes(StandardCharsets.UTF_8).length < 4096; ) {
            tooDeep = tooDeep.resolve(name);
        }
    }

    /**
     * The head of a Windows executable for {@code machine} (0x14c for 32-bit
     * x86, 0x8664 for x64): "MZ", e_lfanew at 0x3C, {@code signature} there.
     */
    /** A one-entry ZIP at {@code path}: an archive the packager takes. */
    static Path zipArchive(Path path) throws IOException {
        try (ZipOutputStream z = new ZipOutputStream(Files.newOutputStream(path))) {
            z.putNextEntry(new ZipEntry("app.txt"));
            z.write("an archive".getBytes(StandardCharsets.US_ASCII));
        }
        return path;
    }

    static byte[] windowsExecutable(int machine, String signature) {
        ByteBuffer b = ByteBuffer.allocate(0x40 + 24).order(ByteOrder.LITTLE_ENDIAN);
        b.put(0, (byte) 'M').put(1, (byte) 'Z').putInt(0x3C, 0x40);
        b.put(0x40, signature.getBytes(StandardCharsets.ISO_8859_1)).putShort(0x44, (short) machine);
        return b.array();
    }

    record Run(int status, String out, String err) {
    }

    Run run(Packager.TemplateSource template, String... args) {
        ByteArrayOutputStream stdout = new ByteArrayOutputStream();
        ByteArrayOutputStream stderr = new ByteArrayOutputStream();
        int status = Packager.run(args, template, new PrintStream(stdout, true, StandardCharsets.UTF_8),
                new PrintStream(stderr, true, StandardCharsets.UTF_8));
        return new Run(status, stdout.toString(StandardCharsets.UTF_8), stderr.toString(StandardCharsets.UTF_8));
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

    /**
     * Everything under {@code root}, links not followed: directories, files
     * with their digest, links with their target, anything else, and
     * directories that cannot be read. Equal before and after a run: the
     * run changed nothing there and left nothing behind.
     */
    static List<String> state(Path root) throws IOException {
        List<String> lines = new ArrayList<>();
        Files.walkFileTree(root, new SimpleFileVisitor<>() {
            @Override
            public FileVisitResult preVisitDirectory(Path d, BasicFileAttributes attrs) {
                lines.add(root.relativize(d) + "/");
                return FileVisitResult.CONTINUE;
            }

            @Override
            public FileVisitResult visitFile(Path f, BasicFileAttributes attrs) throws IOException {
                String name = root.relativize(f).toString();
                lines.add(attrs.isSymbolicLink() ? name + " -> " + Files.readSymbolicLink(f)
                        : attrs.isRegularFile() ? name + " " + Packager.md5(f)
                        : name + " (neither file nor directory)");
                return FileVisitResult.CONTINUE;
            }

            @Override
            public FileVisitResult visitFileFailed(Path f, IOException e) {
                lines.add(root.relativize(f) + " (unreadable)");
                return FileVisitResult.CONTINUE;
            }
        });
        lines.sort(null);
        return lines;
    }

    @Test
    void laysOutTheInstallation() throws Exception {
        Run r = run(args(archive, runtime, out));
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
        // Moved into place: no staging directory left beside it.
        try (Stream<Path> beside = Files.list(dir)) {
            assertEquals(List.of("app.jar", "jre", "out"),
                    beside.map(p -> p.getFileName().toString()).sorted().toList());
        }
    }

    @Test
    void stampsTheDesktopNoticesOnWhenAsked() throws Exception {
        // A flag without a value, anywhere among the options.
        Run r = run("--archive", archive.toString(), "--desktop-notices", "--runtime", runtime.toString(),
                "--output", out.toString());
        assertEquals(0, r.status(), r.err());
        assertArrayEquals(LauncherImage.of(LauncherImageTest.template()).stamp(Packager.md5(archive), true),
                Files.readAllBytes(out.resolve("veltrix.exe")));
    }

    @Test
    void zipsTheTreeInAFixedOrderAndTimeWithoutExtraFields() throws Exception {
        Path zip = dir.resolve("dist/app.zip");
        Run r = run(with(args(archive, runtime, out), "--zip", zip.toString()));
        assertEquals(0, r.status(), r.err());
        assertTrue(r.out().contains("zip: " + zip + "\n"), r.out());
        List<String> names = new ArrayList<>();
        try (ZipFile z = new ZipFile(zip.toFile())) {
            z.stream().forEach(e -> {
                names.add(e.getName());
                assertEquals(Packager.ZIP_TIME, e.getTimeLocal(), e.getName());
                assertNull(e.getExtra(), e.getName());
            });
        }
        assertEquals(List.of("libs/", "libs/veltrix.jar", "runtime/", "runtime/bin/", "runtime/bin/javaw.exe",
                "runtime/lib/", "runtime/lib/security/", "runtime/lib/security/java.policy", "veltrix.exe"), names);
        try (Stream<Path> beside = Files.list(zip.getParent())) {
            assertEquals(List.of(zip), beside.toList());
        }
    }

    /** Runs the packager in a JVM of its own, whose default time zone is {@code zone}. */
    public static final class InZone {
        public static void main(String[] args) {
            System.exit(Packager.run(args, () -> Files.readAllBytes(Path.of(System.getProperty("veltrix.template"))),
                    System.out, System.err));
        }
    }

    @Test
    void zipIsTheSameInEveryTimeZone() throws Exception {
        String classPath = Stream.of(Packager.class, InZone.class)
                .map(c -> {
                    try {
                        return Path.of(c.getProtectionDomain().getCodeSource().getLocation().toURI()).toString();
                    } catch (java.net.URISyntaxException e) {
                        throw new IllegalStateException(e);
                    }
                })
                .reduce((a, b) -> a + File.pathSeparator + b).orElseThrow();
        List<byte[]> zips = new ArrayList<>();
        for (String zone : List.of("Asia/Tokyo", "America/New_York")) {
            Path zip = dir.resolve(zone.replace('/', '-') + ".zip");
            List<String> command = new ArrayList<>(List.of(
                    Path.of(System.getProperty("java.home"), "bin", "java").toString(),
                    "-Duser.timezone=" + zone, "-Dveltrix.template=" + System.getProperty("veltrix.template"),
                    "-cp", classPath, InZone.class.getName()));
            command.addAll(Arrays.asList(with(args(archive, runtime, dir.resolve("out-" + zone.replace('/', '-'))),
                    "--zip", zip.toString())));
            Process p = new ProcessBuilder(command).redirectErrorStream(true).start();
            String output = new String(p.getInputStream().readAllBytes(), StandardCharsets.UTF_8);
            assertEquals(0, p.waitFor(), output);
            zips.add(Files.readAllBytes(zip));
        }
        assertArrayEquals(zips.get(0), zips.get(1));
    }

    @Test
    void linksInsideTheRuntimeAreCopiedAsWhatTheyLeadTo() throws Exception {
        Files.createSymbolicLink(runtime.resolve("lib/policy"), Path.of("security/java.policy"));
        Files.createSymbolicLink(runtime.resolve("lib/conf"), Path.of("security"));
        // The runtime itself named through a link, as `alias` is here.
        Path alias = Files.createSymbolicLink(dir.resolve("alias"), runtime);
        Run r = run(args(archive, alias, out));
        assertEquals(0, r.status(), r.err());
        assertTrue(r.out().contains("runtime/ (4 files)\n"), r.out());
        for (String copy : List.of("lib/policy", "lib/conf/java.policy", "lib/security/java.policy")) {
            Path p = out.resolve("runtime").resolve(copy);
            assertTrue(Files.isRegularFile(p, LinkOption.NOFOLLOW_LINKS), copy);
            assertEquals("policy", Files.readString(p));
        }
        assertTrue(Files.isDirectory(out.resolve("runtime/lib/conf"), LinkOption.NOFOLLOW_LINKS));
    }

    @Test
    void takesA32BitRuntimeAsWellAsA64BitOne() throws Exception {
        Files.write(runtime.resolve("bin/javaw.exe"), windowsExecutable(0x14c, "PE\0\0"));
        Run r = run(args(archive, runtime, out));
        assertEquals(0, r.status(), r.err());
    }

    @ParameterizedTest(name = "output is {0}")
    @ValueSource(strings = {"an empty directory", "a link to an empty directory"})
    void fillsAnEmptyOutputDirectoryInPlace(String kind) throws Exception {
        Path empty = Files.createDirectory(dir.resolve("empty"));
        Object key = Files.readAttributes(empty, BasicFileAttributes.class).fileKey();
        Path output = kind.startsWith("a link") ? Files.createSymbolicLink(dir.resolve("link"), empty) : empty;
        Path zip = dir.resolve("app.zip");
        Run r = run(with(args(archive, runtime, output), "--zip", zip.toString()));
        assertEquals(0, r.status(), r.err());
        assertEquals(List.of("", "libs", "libs/veltrix.jar", "runtime", "runtime/bin", "runtime/bin/javaw.exe",
                "runtime/lib", "runtime/lib/security", "runtime/lib/security/java.policy", "veltrix.exe"), tree(empty));
        assertEquals(key, Files.readAttributes(empty, BasicFileAttributes.class).fileKey(), "the same directory");
        if (output != empty) {
            assertEquals(empty, Files.readSymbolicLink(output));
        }
        try (ZipFile z = new ZipFile(zip.toFile())) {
            assertEquals(9, z.size());
        }
    }

    /** Prepares a case's fixture. */
    @FunctionalInterface
    interface Setup {
        void on(PackagerTest t) throws Exception;
    }

    static final Setup NOTHING = t -> { };

    static Arguments refusal(String name, Setup setup, Function<PackagerTest, String[]> args, int status,
            Function<PackagerTest, String> line) {
        return Arguments.of(name, setup, args, status, line);
    }

    static Arguments refusal(String name, Function<PackagerTest, String[]> args, int status,
            Function<PackagerTest, String> line) {
        return refusal(name, NOTHING, args, status, line);
    }

    /** A case whose runtime holds the link lib/{@code link} to {@code target}, refused with {@code problem}. */
    static Arguments linkInRuntime(String name, String link, String target, String problem) {
        return refusal(name, t -> Files.createSymbolicLink(t.runtime.resolve("lib").resolve(link), Path.of(target)),
                withRuntime(t -> t.runtime), 1, t -> problem + ": " + t.runtime.resolve("lib").resolve(link));
    }

    /** The command line of a case that names one input of its own: the others are the fixture's. */
    static Function<PackagerTest, String[]> withZip(Function<PackagerTest, Path> zip) {
        return t -> t.with(t.args(t.archive, t.runtime, t.out), "--zip", zip.apply(t).toString());
    }

    static Function<PackagerTest, String[]> withOutput(Function<PackagerTest, Path> output) {
        return t -> t.args(t.archive, t.runtime, output.apply(t));
    }

    static Function<PackagerTest, String[]> withRuntime(Function<PackagerTest, Path> runtime) {
        return t -> t.args(t.archive, runtime.apply(t), t.out);
    }

    static Function<PackagerTest, String[]> withArchive(Function<PackagerTest, Path> archive) {
        return t -> t.args(archive.apply(t), t.runtime, t.out);
    }

    static Stream<Arguments> refusals() {
        Function<PackagerTest, String[]> ok = t -> t.args(t.archive, t.runtime, t.out);
        Setup alias = t -> Files.createSymbolicLink(t.dir.resolve("alias"), t.runtime);
        Setup notes = t -> Files.writeString(t.dir.resolve("notes"), "notes");
        return Stream.of(
                // The archive
                refusal("missing archive", withArchive(t -> t.dir.resolve("none.jar")),
                        1, t -> "no archive file: " + t.dir.resolve("none.jar")),
                refusal("archive is a directory", withArchive(t -> t.runtime),
                        1, t -> "no archive file: " + t.runtime),
                refusal("archive is not a ZIP", t -> Files.writeString(t.dir.resolve("text.jar"), "an archive"),
                        withArchive(t -> t.dir.resolve("text.jar")),
                        1, t -> "the archive is not a ZIP file: " + t.dir.resolve("text.jar")),
                refusal("archive is a ZIP cut short", t -> {
                    byte[] whole = Files.readAllBytes(t.archive);
                    Files.write(t.dir.resolve("cut.jar"), Arrays.copyOf(whole, whole.length - 10));
                }, withArchive(t -> t.dir.resolve("cut.jar")),
                        1, t -> "the archive is not a ZIP file: " + t.dir.resolve("cut.jar")),

                // The runtime
                refusal("missing runtime", withRuntime(t -> t.dir.resolve("none")),
                        1, t -> "no runtime directory: " + t.dir.resolve("none")),
                refusal("runtime without javaw.exe", withRuntime(t -> t.runtime.resolve("lib")),
                        1, t -> "the runtime holds no bin/javaw.exe: " + t.runtime.resolve("lib")),
                refusal("javaw.exe is not an executable", t -> Files.writeString(t.javaw(), "javaw"), ok,
                        1, t -> "the runtime's bin/javaw.exe is not a Windows executable: " + t.javaw()),
                refusal("javaw.exe without the PE signature",
                        t -> Files.write(t.javaw(), windowsExecutable(0x8664, "PX\0\0")), ok,
                        1, t -> "the runtime's bin/javaw.exe is not a Windows executable: " + t.javaw()),
                refusal("javaw.exe's PE header past its end", t -> {
                    byte[] head = windowsExecutable(0x8664, "PE\0\0");
                    head[0x3D] = 0x10;
                    Files.write(t.javaw(), head);
                }, ok, 1, t -> "the runtime's bin/javaw.exe is not a Windows executable: " + t.javaw()),
                refusal("link to a directory outside the runtime", t -> {
                    Files.writeString(Files.createDirectories(t.dir.resolve("elsewhere")).resolve("secret"), "secret");
                    Files.createSymbolicLink(t.runtime.resolve("lib/outside"), t.dir.resolve("elsewhere"));
                }, ok, 1, t -> "a link in the runtime leads outside it: " + t.runtime.resolve("lib/outside")),
                linkInRuntime("link to a file outside the runtime", "app.jar", "../../app.jar",
                        "a link in the runtime leads outside it"),
                linkInRuntime("link that leads nowhere", "gone", "missing", "a link in the runtime leads nowhere"),
                linkInRuntime("link to a directory holding it", "up", "..", "a link in the runtime loops"),
                linkInRuntime("link to itself", "self", "self", "a link in the runtime loops or cannot be followed"),
                refusal("FIFO in the runtime", t -> mkfifo(t.runtime.resolve("lib/pipe")), ok,
                        1, t -> "the runtime holds something that is neither a file nor a directory: "
                                + t.runtime.resolve("lib/pipe")),
                refusal("socket in the runtime", t -> {
                    try (ServerSocketChannel s = ServerSocketChannel.open(StandardProtocolFamily.UNIX)) {
                        s.bind(UnixDomainSocketAddress.of(t.runtime.resolve("lib/socket")));
                    }
                }, ok, 1, t -> "the runtime holds something that is neither a file nor a directory: "
                        + t.runtime.resolve("lib/socket")),
                refusal("unreadable directory in the runtime", t -> {
                    Path security = t.runtime.resolve("lib/security");
                    Files.setPosixFilePermissions(security, PosixFilePermissions.fromString("---------"));
                    t.unreadable.add(security);
                    Assumptions.assumeFalse(Files.isReadable(security),
                            "permission bits do not stop this user (root) from reading a directory");
                }, ok, 1, t -> "cannot read the runtime: " + t.runtime.resolve("lib/security") + ": permission denied"),
                refusal("directory in the runtime too deep to name", PackagerTest::tooDeepToName, ok,
                        1, t -> "cannot read the runtime: " + t.tooDeep + ": File name too long"),

                // The output directory
                refusal("output not empty", withOutput(t -> t.dir.resolve("full")),
                        1, t -> "the output directory is not empty: " + t.dir.resolve("full")),
                refusal("output is a file", withOutput(t -> t.archive),
                        1, t -> "the output is not a directory: " + t.archive),
                refusal("output inside the runtime", withOutput(t -> t.runtime.resolve("out")),
                        1, t -> "the output directory is inside the runtime directory: " + t.runtime.resolve("out")),
                refusal("output inside the runtime through a link", alias,
                        withOutput(t -> t.dir.resolve("alias/out")),
                        1, t -> "the output directory is inside the runtime directory: " + t.dir.resolve("alias/out")),
                refusal("output inside the archive", withOutput(t -> t.archive.resolve("out")),
                        1, t -> "the output directory is inside the archive: " + t.archive.resolve("out")),
                refusal("output behind a link that leads nowhere",
                        t -> Files.createSymbolicLink(t.dir.resolve("dangling"), Path.of("missing")),
                        withOutput(t -> t.dir.resolve("dangling")), 1,
                        t -> "the output directory is behind a link that leads nowhere: " + t.dir.resolve("dangling")),
                refusal("output under a file", notes, withOutput(t -> t.dir.resolve("notes/out")), 1,
                        t -> "the output directory lies under a file that is not a directory: "
                                + t.dir.resolve("notes/out")),

                // The ZIP
                refusal("ZIP inside the output", withZip(t -> t.out.resolve("a.zip")),
                        1, t -> "the ZIP file is inside the output directory: " + t.out.resolve("a.zip")),
                refusal("ZIP inside the output through a link", t -> {
                    Files.createDirectory(t.out);
                    Files.createSymbolicLink(t.dir.resolve("out-link"), t.out);
                }, withZip(t -> t.dir.resolve("out-link/a.zip")),
                        1, t -> "the ZIP file is inside the output directory: " + t.dir.resolve("out-link/a.zip")),
                refusal("ZIP is the output", withZip(t -> t.out),
                        1, t -> "the ZIP file is the output directory: " + t.out),
                refusal("output inside the ZIP", t -> t.with(t.args(t.archive, t.runtime, t.dir.resolve("d.zip/out")),
                        "--zip", t.dir.resolve("d.zip").toString()),
                        1, t -> "the output directory is inside the ZIP file: " + t.dir.resolve("d.zip/out")),
                refusal("ZIP is a directory", withZip(t -> t.runtime),
                        1, t -> "the ZIP file names a directory: " + t.runtime),
                refusal("ZIP is a FIFO", t -> mkfifo(t.dir.resolve("pipe.zip")),
                        withZip(t -> t.dir.resolve("pipe.zip")),
                        1, t -> "the ZIP file names something that is not a file: " + t.dir.resolve("pipe.zip")),
                refusal("ZIP is the archive", withZip(t -> t.archive),
                        1, t -> "the ZIP file is the archive: " + t.archive),
                refusal("ZIP is the archive through a link",
                        t -> Files.createSymbolicLink(t.dir.resolve("link.jar"), t.archive),
                        withZip(t -> t.dir.resolve("link.jar")),
                        1, t -> "the ZIP file is the archive: " + t.dir.resolve("link.jar")),
                refusal("ZIP is the key store to sign with", t -> Files.writeString(t.dir.resolve("key.p12"), "key"),
                        t -> t.with(t.args(t.archive, t.runtime, t.out), "--zip", t.dir.resolve("key.p12").toString(),
                                "--sign", t.dir.resolve("key.p12").toString()),
                        1, t -> "the ZIP file is the key store: " + t.dir.resolve("key.p12")),
                refusal("ZIP is the runtime's javaw.exe", withZip(PackagerTest::javaw),
                        1, t -> "the ZIP file is inside the runtime directory: " + t.javaw()),
                refusal("ZIP inside the runtime", withZip(t -> t.runtime.resolve("dist.zip")),
                        1, t -> "the ZIP file is inside the runtime directory: " + t.runtime.resolve("dist.zip")),
                refusal("ZIP inside the runtime through a link", alias, withZip(t -> t.dir.resolve("alias/dist.zip")),
                        1, t -> "the ZIP file is inside the runtime directory: " + t.dir.resolve("alias/dist.zip")),
                refusal("ZIP under a file", notes, withZip(t -> t.dir.resolve("notes/a.zip")), 1,
                        t -> "the ZIP file lies under a file that is not a directory: " + t.dir.resolve("notes/a.zip")),

                // The command line
                refusal("invalid path", t -> new String[] {"--archive", t.archive.toString(), "--runtime",
                    t.runtime.toString(), "--output", "out\0put"}, 2,
                        t -> "--output is not a valid path (Nul character not allowed)"),
                refusal("unknown option", t -> t.with(ok.apply(t), "--icon", "x"), 2, t -> "unknown option --icon"),
                refusal("option twice", t -> t.with(ok.apply(t), "--archive", t.archive.toString()),
                        2, t -> "--archive given twice"),
                refusal("no output",
                        t -> new String[] {"--archive", t.archive.toString(), "--runtime", t.runtime.toString()},
                        2, t -> "--archive, --runtime and --output are needed"),
                refusal("desktop notices twice", t -> t.with(ok.apply(t), "--desktop-notices", "--desktop-notices"),
                        2, t -> "--desktop-notices given twice"),
                refusal("no value", t -> t.with(ok.apply(t), "--zip"), 2, t -> "no value after --zip"));
    }

    static void mkfifo(Path p) throws Exception {
        assertEquals(0, new ProcessBuilder("mkfifo", p.toString()).inheritIO().start().waitFor());
    }

    Path javaw() {
        return runtime.resolve("bin/javaw.exe");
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
    void refusesBeforeWritingAnything(String name, Setup setup, Function<PackagerTest, String[]> args, int status,
            Function<PackagerTest, String> line) throws Exception {
        // A non-empty output directory that is also a runtime: only its emptiness is wrong.
        Files.createDirectories(dir.resolve("full/bin"));
        Files.write(dir.resolve("full/bin/javaw.exe"), windowsExecutable(0x8664, "PE\0\0"));
        setup.on(this);
        List<String> before = state(dir);
        Run r = run(args.apply(this));
        assertEquals(status, r.status(), r.err());
        // One line; a command line it does not understand carries the usage at its end.
        String expected = "veltrix-packager: " + line.apply(this) + (status == 2 ? "; " + Packager.USAGE : "");
        assertEquals(List.of(expected), r.err().lines().toList());
        assertEquals("", r.out());
        assertEquals(before, state(dir));
    }

    @Test
    void refusesATemplateWithoutExactlyOneSlotBeforeWritingAnything() throws Exception {
        byte[] twoSlots = LauncherImageTest.template();
        int at = LauncherImage.indexOf(twoSlots, LauncherImage.MARKER, 0);
        System.arraycopy(twoSlots, at, twoSlots, 0x40, 16 + 33);
        for (Packager.TemplateSource template : List.<Packager.TemplateSource>of(() -> twoSlots,
                () -> "no template".getBytes(StandardCharsets.US_ASCII))) {
            List<String> before = tree(dir);
            Run r = run(template, args(archive, runtime, out));
            assertEquals(1, r.status());
            assertTrue(r.err().startsWith("veltrix-packager: cannot use the launcher template: the template "), r.err());
            assertEquals(1, r.err().lines().count());
            assertEquals(before, tree(dir));
        }
        assertFalse(Files.exists(out));
    }

    /**
     * A failure after the installation is built (here the ZIP's temporary
     * file, whose name is too long for the file system) takes back
     * everything: the staging directory, the parent directories the run
     * made, and the output as it was, absent or empty.
     */
    @ParameterizedTest(name = "output {0}")
    @ValueSource(strings = {"absent, under directories to make", "an empty directory", "a link to an empty directory"})
    void aLateFailureLeavesEveryPathAsItWas(String kind) throws Exception {
        Path output = switch (kind) {
            case "an empty directory" -> Files.createDirectory(out);
            case "a link to an empty directory" ->
                    Files.createSymbolicLink(dir.resolve("link"), Files.createDirectory(out));
            default -> dir.resolve("new/a/out");
        };
        Path zip = dir.resolve("dist").resolve("z".repeat(240) + ".zip");
        List<String> before = state(dir);
        Run r = run(with(args(archive, runtime, output), "--zip", zip.toString()));
        assertEquals(1, r.status(), r.err());
        assertEquals(1, r.err().lines().count(), r.err());
        assertTrue(r.err().startsWith("veltrix-packager: cannot write the installation: " + zip.getParent()), r.err());
        assertEquals("", r.out());
        assertEquals(before, state(dir));
    }
}
