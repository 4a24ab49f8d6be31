package org.veltrix.packager;

import java.io.IOException;
import java.io.InputStream;
import java.io.OutputStream;
import java.io.PrintStream;
import java.io.UncheckedIOException;
import java.nio.ByteBuffer;
import java.nio.ByteOrder;
import java.nio.channels.SeekableByteChannel;
import java.nio.file.AccessDeniedException;
import java.nio.file.DirectoryNotEmptyException;
import java.nio.file.FileAlreadyExistsException;
import java.nio.file.FileSystemException;
import java.nio.file.FileSystemLoopException;
import java.net.URI;
import java.nio.file.FileVisitOption;
import java.nio.file.FileVisitResult;
import java.nio.file.Files;
import java.nio.file.InvalidPathException;
import java.nio.file.LinkOption;
import java.nio.file.NoSuchFileException;
import java.nio.file.NotDirectoryException;
import java.nio.file.Path;
import java.nio.file.SimpleFileVisitor;
import java.nio.file.StandardCopyOption;
import java.nio.file.attribute.BasicFileAttributes;
import java.security.DigestInputStream;
import java.security.MessageDigest;
import java.security.NoSuchAlgorithmException;
import java.time.LocalDateTime;
import java.util.ArrayDeque;
import java.util.ArrayList;
import java.util.Deque;
import java.util.EnumSet;
import java.util.HexFormat;
import java.util.List;
import java.util.concurrent.ThreadLocalRandom;
import java.util.function.Function;
import java.util.stream.Stream;
import java.util.zip.ZipEntry;
import java.util.zip.ZipException;
import java.util.zip.ZipFile;
import java.util.zip.ZipOutputStream;

/**
 * Lays out a veltrix installation from an application archive and a Java
 * runtime directory, as {@code cmake --install} of the Windows build does:
 * <pre>
 * java -jar veltrix-packager.jar --archive app.jar --runtime &lt;dir&gt; --output &lt;dir&gt; [--zip &lt;file&gt;]
 *     [--sign &lt;file.p12&gt; [--timestamp &lt;url&gt;]] [--desktop-notices]
 * </pre>
 * writes {@code veltrix.exe} (the launcher template inside this jar,
 * stamped with the archive's MD5, and with its desktop notices on when
 * asked), {@code libs/veltrix.jar} and
 * {@code runtime/...}, and optionally a ZIP of that tree whose bytes depend
 * on the inputs alone. With {@code --sign} the stamped launcher is
 * Authenticode-signed ({@link LauncherSigner}) before it is written.
 *
 * <p>Every input is read and checked before anything is written, with every
 * path compared only after its links are resolved. The installation is then
 * built in a staging directory beside the output and moved into place at the
 * end, the ZIP in a temporary file beside it: a failure at any point leaves
 * the output path and the ZIP path as they were. Every failure is one line
 * on standard error and status 1 (2 for a command line it does not
 * understand, the usage at the end of that line).
 */
public final class Packager {
    static final String TEMPLATE_RESOURCE = "veltrix-template.exe";
    static final String USAGE =
            "usage: java -jar veltrix-packager.jar --archive <app.jar> --runtime <dir with bin/javaw.exe>"
            + " --output <dir> [--zip <file>] [--sign <file.p12> [--timestamp <url>]] [--desktop-notices]";
    /**
     * The time of every ZIP entry, inside the DOS date's range. Not
     * 1980-01-01 00:00: java.util.zip takes that one for a time before the
     * range and adds an extended timestamp computed in the default time
     * zone, so the bytes would change with it.
     */
    static final LocalDateTime ZIP_TIME = LocalDateTime.of(1980, 1, 2, 0, 0);
    /** Beside the output and the ZIP, {@code <name>.veltrix-staging-<random>}: what is being built. */
    static final String STAGING = ".veltrix-staging-";

    private Packager() {
    }

    /** Supplies the launcher template's bytes. */
    @FunctionalInterface
    interface TemplateSource {
        byte[] read() throws IOException;
    }

    /** Why nothing was written, in one line. */
    static final class Refusal extends Exception {
        private static final long serialVersionUID = 1L;
        final int status;

        Refusal(String message, int status) {
            super(message);
            this.status = status;
        }

        Refusal(String message) {
            this(message, 1);
        }
    }

    record Options(Path archive, Path runtime, Path output, Path zip, Path sign, URI timestamp,
            boolean desktopNotices) {
    }

    /** A runtime entry to copy: its name inside the runtime, and the path it is read from. */
    record Entry(Path name, Path source, boolean directory) {
    }

    /**
     * Everything the run read and checked: the paths with their links
     * resolved, the archive's digest, the runtime's entries, and whether
     * the output directory exists (empty).
     */
    record Checked(Options given, Path archive, String digest, List<Entry> runtime, Path output,
            boolean outputExists, Path zip) {
    }

    /**
     * @param args the command line
     */
    public static void main(String[] args) {
        System.exit(run(args, Packager::bundledTemplate, System.out, System.err));
    }

    static byte[] bundledTemplate() throws IOException {
        try (InputStream in = Packager.class.getResourceAsStream(TEMPLATE_RESOURCE)) {
            if (in == null) {
                throw new IOException("this jar holds no launcher template (" + TEMPLATE_RESOURCE + ")");
            }
            return in.readAllBytes();
        }
    }

    static int run(String[] args, TemplateSource template, PrintStream out, PrintStream err) {
        return run(args, template, System::getenv, out, err);
    }

    /** @param environment the environment variables ({@link LauncherSigner#PASSWORD_VARIABLE}) */
    static int run(String[] args, TemplateSource template, Function<String, String> environment,
            PrintStream out, PrintStream err) {
        try {
            Options options = parse(args);
            Checked checked = check(options);
            LauncherSigner signer = options.sign() == null ? null
                    : LauncherSigner.load(options.sign(), options.timestamp(), environment, err);
            LauncherImage image;
            try {
                image = LauncherImage.of(template.read());
            } catch (LauncherImage.TemplateException | IOException e) {
                throw new Refusal("cannot use the launcher template: " + e.getMessage());
            }
            byte[] launcher = image.stamp(checked.digest(), options.desktopNotices());
            if (signer != null) {
                launcher = signer.sign(launcher, out);
            }
            write(checked, launcher);
            out.println("veltrix.exe");
            out.println("libs/veltrix.jar");
            out.println("runtime/ (" + checked.runtime().stream().filter(e -> !e.directory()).count() + " files)");
            if (options.zip() != null) {
                out.println("zip: " + options.zip());
            }
            out.println("md5: " + checked.digest());
            return 0;
        } catch (Refusal r) {
            // A command line it does not understand: the usage closes the same line.
            fail(err, r.status == 2 ? r.getMessage() + "; " + USAGE : r.getMessage());
            return r.status;
        } catch (SigningException e) {
            fail(err, e.getMessage());
            return 1;
        } catch (IOException e) {
            fail(err, "cannot write the installation: " + describe(e));
        } catch (UncheckedIOException e) {
            fail(err, "cannot write the installation: " + describe(e.getCause()));
        } catch (RuntimeException e) {
            // Whatever else: still one line, never a stack trace.
            fail(err, e.toString());
        }
        return 1;
    }

    private static void fail(PrintStream err, String message) {
        err.println("veltrix-packager: " + message.replace('\n', ' ').replace('\r', ' '));
    }

    /** An I/O failure in one line: the file, and what went wrong with it. */
    static String describe(IOException e) {
        if (e instanceof FileSystemException f && f.getFile() != null) {
            return f.getFile() + (f.getOtherFile() == null ? "" : " -> " + f.getOtherFile()) + ": " + reason(e);
        }
        return reason(e);
    }

    /** What went wrong, without the file. */
    static String reason(IOException e) {
        if (e instanceof FileSystemException f) {
            // Some carry the file alone: the class is the reason.
            return f.getReason() != null ? f.getReason()
                    : e instanceof NoSuchFileException ? "no such file or directory"
                    : e instanceof AccessDeniedException ? "permission denied"
                    : e instanceof FileAlreadyExistsException ? "already exists"
                    : e instanceof DirectoryNotEmptyException ? "directory not empty"
                    : e instanceof NotDirectoryException ? "not a directory"
                    : e.getClass().getSimpleName();
        }
        return e.getMessage() == null ? e.getClass().getSimpleName() : e.getMessage();
    }

    static Options parse(String[] args) throws Refusal {
        Path archive = null;
        Path runtime = null;
        Path output = null;
        Path zip = null;
        Path sign = null;
        URI timestamp = null;
        boolean desktopNotices = false;
        for (int i = 0; i < args.length; i += 2) {
            String name = args[i];
            // The one option without a value.
            if (name.equals(LauncherImage.DESKTOP_NOTICES)) {
                if (desktopNotices) {
                    throw new Refusal(name + " given twice", 2);
                }
                desktopNotices = true;
                i--;
                continue;
            }
            if (i + 1 >= args.length) {
                throw new Refusal("no value after " + name, 2);
            }
            String value = args[i + 1];
            boolean repeated;
            switch (name) {
                case "--archive" -> { repeated = archive != null; archive = path(name, value); }
                case "--runtime" -> { repeated = runtime != null; runtime = path(name, value); }
                case "--output" -> { repeated = output != null; output = path(name, value); }
                case "--zip" -> { repeated = zip != null; zip = path(name, value); }
                case "--sign" -> { repeated = sign != null; sign = path(name, value); }
                case "--timestamp" -> {
                    repeated = timestamp != null;
                    timestamp = LauncherSigner.url(value).orElseThrow(
                            () -> new Refusal("--timestamp needs an http:// or https:// address: " + value, 2));
                }
                default -> throw new Refusal("unknown option " + name, 2);
            }
            if (repeated) {
                throw new Refusal(name + " given twice", 2);
            }
        }
        if (archive == null || runtime == null || output == null) {
            throw new Refusal("--archive, --runtime and --output are needed", 2);
        }
        if (timestamp != null && sign == null) {
            throw new Refusal("--timestamp needs --sign", 2);
        }
        return new Options(archive, runtime, output, zip, sign, timestamp, desktopNotices);
    }

    /** The value of {@code option} as a path; one the system cannot name is a command line error. */
    static Path path(String option, String value) throws Refusal {
        try {
            return Path.of(value);
        } catch (InvalidPathException e) {
            throw new Refusal(option + " is not a valid path (" + e.getReason() + ")", 2);
        }
    }

    /** Reads and checks every input, in the order of the command line; writes nothing. */
    static Checked check(Options options) throws Refusal {
        Path archive = options.archive();
        if (!Files.isRegularFile(archive)) {
            throw new Refusal("no archive file: " + archive);
        }
        String digest;
        Path archiveAt;
        try {
            archiveAt = archive.toRealPath();
            digest = md5(archiveAt);
        } catch (IOException e) {
            throw new Refusal("cannot read the archive: " + describe(e));
        }
        // The launcher's classpath is this file: a ZIP whose central directory reads.
        try (ZipFile zip = new ZipFile(archiveAt.toFile())) {
            zip.size();
        } catch (ZipException e) {
            throw new Refusal("the archive is not a ZIP file: " + archive);
        } catch (IOException e) {
            throw new Refusal("cannot read the archive: " + describe(e));
        }

        Path runtime = options.runtime();
        if (!Files.isDirectory(runtime)) {
            throw new Refusal("no runtime directory: " + runtime);
        }
        Path runtimeAt;
        try {
            runtimeAt = runtime.toRealPath();
        } catch (IOException e) {
            throw new Refusal("cannot read the runtime: " + describe(e));
        }
        List<Entry> entries = walkRuntime(runtime, runtimeAt);
        // The launcher starts runtime\bin\javaw.exe: without it, or with
        // something Windows cannot start there, the installation would
        // fail at every start.
        Path javaw = runtimeAt.resolve("bin").resolve("javaw.exe");
        if (!Files.isRegularFile(javaw)) {
            throw new Refusal("the runtime holds no bin/javaw.exe: " + runtime);
        }
        try {
            if (!isWindowsExecutable(javaw)) {
                throw new Refusal("the runtime's bin/javaw.exe is not a Windows executable: "
                        + runtime.resolve("bin").resolve("javaw.exe"));
            }
        } catch (IOException e) {
            throw new Refusal("cannot read the runtime: " + describe(e));
        }

        Path output = resolved(options.output(), "output directory");
        boolean outputExists = Files.exists(output);
        if (outputExists) {
            if (!Files.isDirectory(output)) {
                throw new Refusal("the output is not a directory: " + options.output());
            }
            try (Stream<Path> children = Files.list(output)) {
                if (children.findAny().isPresent()) {
                    throw new Refusal("the output directory is not empty: " + options.output());
                }
            } catch (IOException | UncheckedIOException e) {
                throw new Refusal("cannot read the output directory: " + options.output());
            }
        }
        refuseWithin("output directory", output, options.output(), "runtime directory", runtimeAt);
        refuseWithin("output directory", output, options.output(), "archive", archiveAt);
        Path zip = null;
        if (options.zip() != null) {
            zip = resolved(options.zip(), "ZIP file");
            if (Files.isDirectory(zip)) {
                throw new Refusal("the ZIP file names a directory: " + options.zip());
            }
            if (Files.exists(zip) && !Files.isRegularFile(zip)) {
                throw new Refusal("the ZIP file names something that is not a file: " + options.zip());
            }
            refuseWithin("ZIP file", zip, options.zip(), "archive", archiveAt);
            refuseWithin("ZIP file", zip, options.zip(), "runtime directory", runtimeAt);
            refuseWithin("ZIP file", zip, options.zip(), "output directory", output);
            refuseWithin("output directory", output, options.output(), "ZIP file", zip);
            if (options.sign() != null) {
                refuseWithin("ZIP file", zip, options.zip(), "key store", resolved(options.sign(), "key store"));
            }
            refuseUnderFile("ZIP file", zip, options.zip());
        }
        refuseUnderFile("output directory", output, options.output());
        return new Checked(options, archiveAt, digest, entries, output, outputExists, zip);
    }

    /**
     * The path with every link resolved, whether or not it exists: the real
     * path of its nearest existing ancestor, then the names that do not
     * exist yet. Two paths compare as places only in this form.
     */
    static Path resolved(Path given, String what) throws Refusal {
        Path at = given.toAbsolutePath();
        Path rest = at.getFileSystem().getPath("");
        while (true) {
            try {
                return at.toRealPath().resolve(rest).normalize();
            } catch (IOException e) {
                // Not there (or under a file): look one level up. There but
                // not resolvable: a link that leads nowhere, or loops.
                if (Files.exists(at, LinkOption.NOFOLLOW_LINKS) || at.getParent() == null) {
                    if (e instanceof NoSuchFileException && Files.isSymbolicLink(at)) {
                        throw new Refusal("the " + what + " is behind a link that leads nowhere: " + given);
                    }
                    throw new Refusal("cannot resolve the " + what + ": " + describe(e));
                }
                rest = at.getFileName().resolve(rest);
                at = at.getParent();
            }
        }
    }

    /** Refuses {@code inner} (resolved) when it is {@code outer} (resolved) or lies inside it. */
    static void refuseWithin(String innerName, Path inner, Path innerGiven, String outerName, Path outer)
            throws Refusal {
        if (inner.startsWith(outer)) {
            throw new Refusal("the " + innerName + (inner.equals(outer) ? " is the " : " is inside the ")
                    + outerName + ": " + innerGiven);
        }
    }

    /** Refuses a path (resolved) whose nearest existing ancestor is not a directory. */
    static void refuseUnderFile(String what, Path path, Path given) throws Refusal {
        Path above = path.getParent();
        while (above != null && !Files.exists(above)) {
            above = above.getParent();
        }
        if (above != null && !Files.isDirectory(above)) {
            throw new Refusal("the " + what + " lies under a file that is not a directory: " + given);
        }
    }

    /**
     * Walks the runtime once, following links, and lists what the
     * installation copies. A link is copied as the file or directory it
     * leads to (a Windows installation and a ZIP hold no links), so it must
     * lead inside the runtime, to something that is there, and not to a
     * directory that holds it. Entries that are neither files nor
     * directories (FIFOs, sockets, devices) are refused: reading one would
     * block or never end.
     */
    static List<Entry> walkRuntime(Path given, Path root) throws Refusal {
        List<Entry> entries = new ArrayList<>();
        Refusal[] refusal = {null};
        class Walk extends SimpleFileVisitor<Path> {
            private FileVisitResult refuse(String problem, Path p, String why) {
                String entry = problem + ": " + given.resolve(root.relativize(p));
                refusal[0] = new Refusal(why == null ? entry : entry + ": " + why);
                return FileVisitResult.TERMINATE;
            }

            /** Refuses a link that leads outside the runtime or nowhere; null when {@code p} may be copied. */
            private FileVisitResult link(Path p) {
                if (!Files.isSymbolicLink(p)) {
                    return null;
                }
                try {
                    return p.toRealPath().startsWith(root) ? null
                            : refuse("a link in the runtime leads outside it", p, null);
                } catch (NoSuchFileException e) {
                    return refuse("a link in the runtime leads nowhere", p, null);
                } catch (AccessDeniedException e) {
                    return refuse("cannot read the runtime", p, reason(e));
                } catch (IOException e) {
                    return refuse("a link in the runtime loops or cannot be followed", p, null);
                }
            }

            @Override
            public FileVisitResult preVisitDirectory(Path dir, BasicFileAttributes attrs) {
                FileVisitResult refused = link(dir);
                if (refused != null) {
                    return refused;
                }
                if (!dir.equals(root)) {
                    entries.add(new Entry(root.relativize(dir), dir, true));
                }
                return FileVisitResult.CONTINUE;
            }

            @Override
            public FileVisitResult visitFile(Path file, BasicFileAttributes attrs) {
                FileVisitResult refused = link(file);
                if (refused != null) {
                    return refused;
                }
                if (!attrs.isRegularFile()) {
                    return refuse("the runtime holds something that is neither a file nor a directory", file, null);
                }
                if (!Files.isReadable(file)) {
                    return refuse("cannot read the runtime", file, "permission denied");
                }
                entries.add(new Entry(root.relativize(file), file, false));
                return FileVisitResult.CONTINUE;
            }

            @Override
            public FileVisitResult visitFileFailed(Path file, IOException e) {
                return e instanceof FileSystemLoopException ? refuse("a link in the runtime loops", file, null)
                        : refuse("cannot read the runtime", file, reason(e));
            }

            @Override
            public FileVisitResult postVisitDirectory(Path dir, IOException e) {
                return e == null ? FileVisitResult.CONTINUE : visitFileFailed(dir, e);
            }
        }
        try {
            Files.walkFileTree(root, EnumSet.of(FileVisitOption.FOLLOW_LINKS), Integer.MAX_VALUE, new Walk());
        } catch (IOException e) {
            throw new Refusal("cannot read the runtime: " + describe(e));
        }
        if (refusal[0] != null) {
            throw refusal[0];
        }
        return entries;
    }

    /**
     * Whether the file starts as a Windows executable does: "MZ", and at the
     * offset in the 32-bit field at 0x3C the signature "PE\0\0". Nothing
     * after it is read: a 32-bit runtime is as good as a 64-bit one here.
     */
    static boolean isWindowsExecutable(Path file) throws IOException {
        try (SeekableByteChannel in = Files.newByteChannel(file)) {
            ByteBuffer header = ByteBuffer.allocate(0x40).order(ByteOrder.LITTLE_ENDIAN);
            if (!readFully(in, header) || header.get(0) != 'M' || header.get(1) != 'Z') {
                return false;
            }
            long peAt = Integer.toUnsignedLong(header.getInt(0x3C));
            if (peAt + 4 > in.size()) {
                return false;
            }
            ByteBuffer signature = ByteBuffer.allocate(4);
            in.position(peAt);
            return readFully(in, signature) && signature.equals(ByteBuffer.wrap(new byte[] {'P', 'E', 0, 0}));
        }
    }

    private static boolean readFully(SeekableByteChannel in, ByteBuffer into) throws IOException {
        while (into.hasRemaining()) {
            if (in.read(into) < 0) {
                return false;
            }
        }
        into.flip();
        return true;
    }

    /**
     * Builds the installation in a staging directory beside the output, the
     * ZIP in a temporary file beside it, then moves both into place. On any
     * failure it removes what it made (the staging directory, the temporary
     * ZIP, the parent directories it created) and leaves the output and the
     * ZIP paths as they were.
     */
    static void write(Checked checked, byte[] launcher) throws IOException {
        Path output = checked.output();
        Path zip = checked.zip();
        List<Path> made = new ArrayList<>();
        Path staging = null;
        Path zipTemporary = null;
        boolean placed = false;
        boolean done = false;
        try {
            createParents(output.getParent(), made);
            staging = createBeside(output, true);
            Path libs = Files.createDirectory(staging.resolve("libs"));
            Path jar = libs.resolve("veltrix.jar");
            Files.copy(checked.archive(), jar);
            // The launcher checks the archive installed beside it: stamp the digest of the copy.
            if (!md5(jar).equals(checked.digest())) {
                throw new IOException("the archive changed while it was copied: " + checked.given().archive());
            }
            LauncherImage.writeExecutable(staging.resolve("veltrix.exe"), launcher);
            Path runtime = Files.createDirectory(staging.resolve("runtime"));
            for (Entry e : checked.runtime()) {
                Path target = runtime.resolve(e.name().toString());
                if (e.directory()) {
                    Files.createDirectory(target);
                } else {
                    Files.copy(e.source(), target, StandardCopyOption.COPY_ATTRIBUTES);
                }
            }
            if (zip != null) {
                createParents(zip.getParent(), made);
                zipTemporary = createBeside(zip, false);
                writeZip(staging, zipTemporary);
            }

            place(staging, output, checked.outputExists());
            placed = true;
            if (zip != null) {
                moveOver(zipTemporary, zip);
            }
            done = true;
        } finally {
            if (!done) {
                if (placed) {
                    // The ZIP could not be put in place: take the installation back.
                    unplace(staging, output, checked.outputExists());
                }
                deleteQuietly(zipTemporary);
                deleteTreeQuietly(staging);
                for (int i = made.size() - 1; i >= 0; i--) {
                    deleteQuietly(made.get(i));
                }
            } else {
                deleteQuietly(staging); // emptied by the move
            }
        }
    }

    /** Creates {@code dir} and its missing ancestors, listing those it created in {@code made}, outermost first. */
    static void createParents(Path dir, List<Path> made) throws IOException {
        Deque<Path> missing = new ArrayDeque<>();
        for (Path p = dir; p != null && !Files.exists(p, LinkOption.NOFOLLOW_LINKS); p = p.getParent()) {
            missing.push(p);
        }
        for (Path p : missing) {
            made.add(Files.createDirectory(p));
        }
    }

    /**
     * A new directory or empty file beside {@code path}, named
     * {@code <name>.veltrix-staging-<random>}: on the same file system, so
     * that moving it into place is a rename. Made with the modes the
     * system gives new files, which the installation and the ZIP keep.
     */
    static Path createBeside(Path path, boolean directory) throws IOException {
        while (true) {
            String suffix = Integer.toHexString(ThreadLocalRandom.current().nextInt() | 0x10000000);
            Path staging = path.resolveSibling(path.getFileName() + STAGING + suffix);
            try {
                return directory ? Files.createDirectory(staging) : Files.createFile(staging);
            } catch (FileAlreadyExistsException e) {
                // another run's: draw again
            }
        }
    }

    /**
     * Moves a file made by {@link #createBeside} over {@code target} in one
     * step: the target holds its old bytes or the whole new file, never a
     * part of it.
     */
    static void moveOver(Path staged, Path target) throws IOException {
        Files.move(staged, target, StandardCopyOption.REPLACE_EXISTING, StandardCopyOption.ATOMIC_MOVE);
    }

    /**
     * Moves the staged installation to the output path: a rename of the
     * staging directory when the output does not exist, and a rename of each
     * of its entries into the empty output directory when it does (the
     * directory stays the one the user made, with its owner and mode; and
     * not every system renames over a directory). A failure part-way moves
     * back what was moved.
     */
    static void place(Path staging, Path output, boolean outputExists) throws IOException {
        if (outputExists) {
            moveEntries(staging, output);
        } else {
            Files.move(staging, output, StandardCopyOption.ATOMIC_MOVE);
        }
    }

    private static void unplace(Path staging, Path output, boolean outputExists) {
        try {
            if (outputExists) {
                moveEntries(output, staging);
            } else {
                Files.move(output, staging, StandardCopyOption.ATOMIC_MOVE);
            }
        } catch (IOException e) {
            // nothing better to do: the failure that brought us here is reported
        }
    }

    private static void moveEntries(Path from, Path to) throws IOException {
        List<Path> names;
        try (Stream<Path> entries = Files.list(from)) {
            names = entries.map(Path::getFileName).sorted().toList();
        }
        List<Path> moved = new ArrayList<>();
        try {
            for (Path name : names) {
                Files.move(from.resolve(name), to.resolve(name), StandardCopyOption.ATOMIC_MOVE);
                moved.add(name);
            }
        } catch (IOException e) {
            for (Path name : moved) {
                try {
                    Files.move(to.resolve(name), from.resolve(name), StandardCopyOption.ATOMIC_MOVE);
                } catch (IOException again) {
                    e.addSuppressed(again);
                }
            }
            throw e;
        }
    }

    static void deleteQuietly(Path p) {
        if (p != null) {
            try {
                Files.deleteIfExists(p);
            } catch (IOException e) {
                // best effort: the failure that brought us here is reported
            }
        }
    }

    private static void deleteTreeQuietly(Path root) {
        if (root == null || !Files.exists(root, LinkOption.NOFOLLOW_LINKS)) {
            return;
        }
        List<Path> paths;
        try (Stream<Path> walk = Files.walk(root)) {
            paths = walk.sorted((a, b) -> b.getNameCount() - a.getNameCount()).toList();
        } catch (IOException | UncheckedIOException e) {
            return;
        }
        paths.forEach(Packager::deleteQuietly);
    }

    /**
     * A ZIP of the tree under {@code root}, entries named with "/" relative
     * to it, directories with a trailing "/", in the order of their names,
     * every entry at {@link #ZIP_TIME} with no extra field: the same tree
     * gives the same bytes in any time zone. The entries are deflated by the
     * Java runtime's zlib, whose output is not promised across zlib builds:
     * the bytes are the same for the same Java runtime.
     */
    static void writeZip(Path root, Path zip) throws IOException {
        List<String> names = new ArrayList<>();
        try (Stream<Path> walk = Files.walk(root)) {
            for (Path p : (Iterable<Path>) walk::iterator) {
                if (p.equals(root)) {
                    continue;
                }
                String name = root.relativize(p).toString().replace(p.getFileSystem().getSeparator(), "/");
                names.add(Files.isDirectory(p) ? name + "/" : name);
            }
        }
        names.sort(null);
        try (OutputStream file = Files.newOutputStream(zip); ZipOutputStream z = new ZipOutputStream(file)) {
            for (String name : names) {
                ZipEntry entry = new ZipEntry(name);
                entry.setTimeLocal(ZIP_TIME);
                z.putNextEntry(entry);
                if (!name.endsWith("/")) {
                    Files.copy(root.resolve(name), z);
                }
                z.closeEntry();
            }
        }
    }

    static String md5(Path file) throws IOException {
        MessageDigest md5;
        try {
            md5 = MessageDigest.getInstance("MD5");
        } catch (NoSuchAlgorithmException e) {
            throw new IllegalStateException("every Java runtime has MD5", e);
        }
        try (InputStream in = new DigestInputStream(Files.newInputStream(file), md5)) {
            in.transferTo(OutputStream.nullOutputStream());
        }
        return HexFormat.of().formatHex(md5.digest());
    }
}
