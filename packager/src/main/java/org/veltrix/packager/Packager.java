package org.veltrix.packager;

import java.io.IOException;
import java.io.InputStream;
import java.io.OutputStream;
import java.io.PrintStream;
import java.nio.file.FileVisitOption;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.StandardCopyOption;
import java.security.DigestInputStream;
import java.security.MessageDigest;
import java.security.NoSuchAlgorithmException;
import java.time.LocalDateTime;
import java.util.ArrayList;
import java.util.HexFormat;
import java.util.List;
import java.util.stream.Stream;
import java.util.zip.ZipEntry;
import java.util.zip.ZipOutputStream;

/**
 * Lays out a veltrix installation from an application archive and a Java
 * runtime directory, as {@code cmake --install} of the Windows build does:
 * <pre>
 * java -jar veltrix-packager.jar --archive app.jar --runtime &lt;dir&gt; --output &lt;dir&gt; [--zip &lt;file&gt;]
 *     [--desktop-notices]
 * </pre>
 * writes {@code veltrix.exe} (the launcher template inside this jar,
 * stamped with the archive's MD5, and with its desktop notices on when
 * asked), {@code libs/veltrix.jar} and
 * {@code runtime/...}, and optionally a ZIP of that tree whose bytes depend
 * on the inputs alone. Everything that can be checked is checked before
 * anything is written; a refusal is one line on standard error and status 1
 * (2 for a command line it does not understand).
 */
public final class Packager {
    static final String TEMPLATE_RESOURCE = "veltrix-template.exe";
    static final String USAGE =
            "usage: java -jar veltrix-packager.jar --archive <app.jar> --runtime <dir with bin/javaw.exe>"
            + " --output <dir> [--zip <file>] [--desktop-notices]";
    /** The time of every ZIP entry: the earliest a ZIP's DOS date holds, free of any time zone. */
    static final LocalDateTime ZIP_TIME = LocalDateTime.of(1980, 1, 1, 0, 0);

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

    record Options(Path archive, Path runtime, Path output, Path zip, boolean desktopNotices) {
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
        try {
            Options options = parse(args);
            String digest = checkArchive(options.archive());
            checkRuntime(options.runtime());
            checkOutput(options);
            LauncherImage image;
            try {
                image = LauncherImage.of(template.read());
            } catch (LauncherImage.TemplateException | IOException e) {
                throw new Refusal("cannot use the launcher template: " + e.getMessage());
            }
            write(options, image, digest, out);
            return 0;
        } catch (Refusal r) {
            err.println("veltrix-packager: " + r.getMessage());
            if (r.status == 2) {
                err.println(USAGE);
            }
            return r.status;
        } catch (IOException e) {
            err.println("veltrix-packager: " + e);
            return 1;
        }
    }

    static Options parse(String[] args) throws Refusal {
        Path archive = null;
        Path runtime = null;
        Path output = null;
        Path zip = null;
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
            Path value = Path.of(args[i + 1]);
            boolean repeated;
            switch (name) {
                case "--archive" -> { repeated = archive != null; archive = value; }
                case "--runtime" -> { repeated = runtime != null; runtime = value; }
                case "--output" -> { repeated = output != null; output = value; }
                case "--zip" -> { repeated = zip != null; zip = value; }
                default -> throw new Refusal("unknown option " + name, 2);
            }
            if (repeated) {
                throw new Refusal(name + " given twice", 2);
            }
        }
        if (archive == null || runtime == null || output == null) {
            throw new Refusal("--archive, --runtime and --output are needed", 2);
        }
        return new Options(archive, runtime, output, zip, desktopNotices);
    }

    /** Reads the archive through once: it must be there and readable. Returns its MD5. */
    static String checkArchive(Path archive) throws Refusal {
        if (!Files.isRegularFile(archive)) {
            throw new Refusal("no archive file: " + archive);
        }
        try {
            return md5(archive);
        } catch (IOException e) {
            throw new Refusal("cannot read the archive " + archive + ": " + e.getMessage());
        }
    }

    static void checkRuntime(Path runtime) throws Refusal {
        if (!Files.isDirectory(runtime)) {
            throw new Refusal("no runtime directory: " + runtime);
        }
        // The launcher starts runtime\bin\javaw.exe: without it the
        // installation would fail at every start.
        if (!Files.isRegularFile(runtime.resolve("bin").resolve("javaw.exe"))) {
            throw new Refusal("the runtime holds no bin/javaw.exe: " + runtime);
        }
    }

    static void checkOutput(Options options) throws Refusal, IOException {
        Path output = options.output();
        if (Files.exists(output)) {
            if (!Files.isDirectory(output)) {
                throw new Refusal("the output is not a directory: " + output);
            }
            try (Stream<Path> entries = Files.list(output)) {
                if (entries.findAny().isPresent()) {
                    throw new Refusal("the output directory is not empty: " + output);
                }
            }
        }
        Path outputAt = output.toAbsolutePath().normalize();
        if (outputAt.startsWith(options.runtime().toRealPath())) {
            throw new Refusal("the output directory is inside the runtime directory: " + output);
        }
        if (options.zip() != null) {
            Path zip = options.zip();
            if (Files.isDirectory(zip)) {
                throw new Refusal("the ZIP file names a directory: " + zip);
            }
            if (zip.toAbsolutePath().normalize().startsWith(outputAt)) {
                throw new Refusal("the ZIP file is inside the output directory: " + zip);
            }
            if (Files.exists(zip) && Files.isSameFile(zip, options.archive())) {
                throw new Refusal("the ZIP file is the archive: " + zip);
            }
        }
    }

    static void write(Options options, LauncherImage image, String digest, PrintStream out)
            throws IOException, Refusal {
        Path output = options.output();
        Files.createDirectories(output);

        Path libs = Files.createDirectories(output.resolve("libs"));
        Path jar = libs.resolve("veltrix.jar");
        Files.copy(options.archive(), jar);
        // The launcher checks the archive installed beside it: stamp the digest of the copy.
        if (!md5(jar).equals(digest)) {
            throw new IOException("the archive changed while it was copied: " + options.archive());
        }
        LauncherImage.writeReplacing(output.resolve("veltrix.exe"), image.stamp(digest, options.desktopNotices()));
        out.println("veltrix.exe");
        out.println("libs/veltrix.jar");

        int files = copyTree(options.runtime(), Files.createDirectories(output.resolve("runtime")));
        out.println("runtime/ (" + files + " files)");

        if (options.zip() != null) {
            writeZip(output, options.zip());
            out.println("zip: " + options.zip());
        }
        out.println("md5: " + digest);
    }

    /** Copies the files of {@code from} into {@code to}, following links; returns how many. */
    static int copyTree(Path from, Path to) throws IOException {
        int files = 0;
        try (Stream<Path> walk = Files.walk(from, FileVisitOption.FOLLOW_LINKS)) {
            for (Path p : (Iterable<Path>) walk.sorted()::iterator) {
                Path target = to.resolve(from.relativize(p).toString());
                if (Files.isDirectory(p)) {
                    Files.createDirectories(target);
                } else {
                    Files.copy(p, target, StandardCopyOption.COPY_ATTRIBUTES);
                    files++;
                }
            }
        }
        return files;
    }

    /**
     * A ZIP of the tree under {@code root}, entries named with "/" relative
     * to it, directories with a trailing "/", in the order of their names,
     * every entry at {@link #ZIP_TIME}: the same tree gives the same bytes.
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
        Path parent = zip.toAbsolutePath().getParent();
        Files.createDirectories(parent);
        Path tmp = Files.createTempFile(parent, zip.getFileName().toString(), ".tmp");
        try {
            try (OutputStream file = Files.newOutputStream(tmp); ZipOutputStream z = new ZipOutputStream(file)) {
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
            Files.move(tmp, zip, StandardCopyOption.REPLACE_EXISTING, StandardCopyOption.ATOMIC_MOVE);
        } finally {
            Files.deleteIfExists(tmp);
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
