package org.veltrix.packager;

import java.io.IOException;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.attribute.PosixFilePermissions;

/**
 * A linked veltrix.exe as a template: the image with its two slots found.
 * The launcher keeps the MD5 of the archive it accepts in a slot of its
 * own, the 16 marker bytes {@code VELTRIX_JAR_MD5=} followed by 32
 * lowercase hexadecimal digits and a NUL, and its desktop notices switch
 * in a second one by the same rule, the 16 marker bytes
 * {@code VELTRIX_NOTICES=} followed by {@code 0} (off) or {@code 1} (on)
 * and a NUL; {@link #stamp} writes a digest and a switch there and
 * recomputes the PE checksum, which covers every byte of the file. The
 * build stamps its launchers with this class, and the packager stamps the
 * template inside its jar with it, so both give the same bytes for the
 * same archive and switch.
 */
public final class LauncherImage {
    static final byte[] MARKER = "VELTRIX_JAR_MD5=".getBytes(StandardCharsets.US_ASCII);
    static final int DIGEST_LENGTH = 32;
    static final byte[] NOTICES_MARKER = "VELTRIX_NOTICES=".getBytes(StandardCharsets.US_ASCII);
    /** The build's stamping step's option that turns the desktop notices on. */
    static final String DESKTOP_NOTICES = "--desktop-notices";

    private final byte[] image;
    private final int digestOffset;
    private final int noticesOffset;
    private final int checksumOffset;

    private LauncherImage(byte[] image, int digestOffset, int noticesOffset, int checksumOffset) {
        this.image = image;
        this.digestOffset = digestOffset;
        this.noticesOffset = noticesOffset;
        this.checksumOffset = checksumOffset;
    }

    /** A template that is not a launcher image with exactly one digest slot. */
    public static final class TemplateException extends Exception {
        private static final long serialVersionUID = 1L;

        TemplateException(String message) {
            super(message);
        }
    }

    /**
     * Reads a template: a PE image holding each marker exactly once, the
     * digest's followed by 32 lowercase hexadecimal digits and a NUL, the
     * switch's by {@code 0} or {@code 1} and a NUL.
     *
     * @param image the template's bytes; not copied, and not changed by this class
     * @return the template
     * @throws TemplateException naming what is wrong
     */
    public static LauncherImage of(byte[] image) throws TemplateException {
        int checksumOffset = checksumOffset(image);
        int digestOffset = slot(image, MARKER, "digest");
        if (!holds(image, digestOffset, DIGEST_LENGTH)
                || !isDigest(new String(image, digestOffset, DIGEST_LENGTH, StandardCharsets.ISO_8859_1))) {
            throw new TemplateException("the template's digest slot holds no 32-digit digest");
        }
        int noticesOffset = slot(image, NOTICES_MARKER, "desktop notices");
        if (!holds(image, noticesOffset, 1) || (image[noticesOffset] != '0' && image[noticesOffset] != '1')) {
            throw new TemplateException("the template's desktop notices slot holds neither 0 nor 1");
        }
        return new LauncherImage(image, digestOffset, noticesOffset, checksumOffset);
    }

    /** Where the value of the slot that {@code marker} starts is, the marker found exactly once. */
    private static int slot(byte[] image, byte[] marker, String name) throws TemplateException {
        int at = indexOf(image, marker, 0);
        if (at < 0) {
            throw new TemplateException("the template holds no " + name + " slot");
        }
        if (indexOf(image, marker, at + 1) >= 0) {
            throw new TemplateException("the template holds more than one " + name + " slot");
        }
        return at + marker.length;
    }

    /** Whether a value of {@code length} bytes and its NUL fit in the image at {@code offset}. */
    private static boolean holds(byte[] image, int offset, int length) {
        return offset + length < image.length && image[offset + length] == 0;
    }

    /**
     * @param digest a text
     * @return whether it is 32 lowercase hexadecimal digits, the form the launcher compares with
     */
    public static boolean isDigest(String digest) {
        return digest.length() == DIGEST_LENGTH && digest.chars().allMatch(c -> (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'));
    }

    /** @return the digest the template carries */
    public String digest() {
        return new String(image, digestOffset, DIGEST_LENGTH, StandardCharsets.US_ASCII);
    }

    /** @return whether the template's desktop notices are on */
    public boolean desktopNotices() {
        return image[noticesOffset] == '1';
    }

    /**
     * The launcher accepting the archive whose MD5 is {@code digest}, with
     * the desktop notices off: {@code stamp(digest, false)}.
     *
     * @param digest 32 lowercase hexadecimal digits
     * @return the image's bytes, a new array
     */
    public byte[] stamp(String digest) {
        return stamp(digest, false);
    }

    /**
     * The launcher accepting the archive whose MD5 is {@code digest}: the
     * template with the digest and the desktop notices switch written into
     * their slots and the PE checksum recomputed.
     *
     * @param digest 32 lowercase hexadecimal digits
     * @param desktopNotices whether the launcher shows a message box when it
     *     cannot start the application and has no standard error to say why
     * @return the image's bytes, a new array
     */
    public byte[] stamp(String digest, boolean desktopNotices) {
        if (!isDigest(digest)) {
            throw new IllegalArgumentException("not 32 lowercase hexadecimal digits: " + digest);
        }
        byte[] out = image.clone();
        System.arraycopy(digest.getBytes(StandardCharsets.US_ASCII), 0, out, digestOffset, DIGEST_LENGTH);
        out[noticesOffset] = (byte) (desktopNotices ? '1' : '0');
        writeChecksum(out, checksumOffset);
        return out;
    }

    /**
     * Where the optional header's CheckSum field is: the "PE\0\0" signature
     * at e_lfanew (offset 0x3C of the "MZ" header), the 20-byte file header,
     * then the field at offset 64 of the optional header (the same offset for
     * PE32 and PE32+).
     */
    static int checksumOffset(byte[] image) throws TemplateException {
        if (image.length < 0x40 || image[0] != 'M' || image[1] != 'Z') {
            throw new TemplateException("the template is not a Windows executable");
        }
        long peAt = u32(image, 0x3C);
        if (peAt + 24 + 68 > image.length || image[(int) peAt] != 'P' || image[(int) peAt + 1] != 'E'
                || image[(int) peAt + 2] != 0 || image[(int) peAt + 3] != 0) {
            throw new TemplateException("the template is not a Windows executable");
        }
        return (int) peAt + 24 + 64;
    }

    /**
     * The PE image checksum: the file's 16-bit little-endian words (an odd
     * last byte padded with zero) added with the carries folded back in,
     * skipping the CheckSum field itself, plus the file's length.
     */
    static int checksum(byte[] image, int checksumOffset) {
        long sum = 0;
        for (int i = 0; i < image.length; i += 2) {
            if (i == checksumOffset || i == checksumOffset + 2) {
                continue;
            }
            int word = (image[i] & 0xFF) | (i + 1 < image.length ? (image[i + 1] & 0xFF) << 8 : 0);
            sum += word;
            sum = (sum & 0xFFFF) + (sum >>> 16);
        }
        sum = (sum & 0xFFFF) + (sum >>> 16);
        return (int) (sum + image.length);
    }

    /** Writes the checksum of {@code image} into its CheckSum field at {@code checksumOffset}. */
    static void writeChecksum(byte[] image, int checksumOffset) {
        put32(image, checksumOffset, checksum(image, checksumOffset));
    }

    static long u32(byte[] b, int at) {
        return (b[at] & 0xFFL) | (b[at + 1] & 0xFFL) << 8 | (b[at + 2] & 0xFFL) << 16 | (b[at + 3] & 0xFFL) << 24;
    }

    static int u16(byte[] b, int at) {
        return (b[at] & 0xFF) | (b[at + 1] & 0xFF) << 8;
    }

    static void put32(byte[] b, int at, int value) {
        b[at] = (byte) value;
        b[at + 1] = (byte) (value >>> 8);
        b[at + 2] = (byte) (value >>> 16);
        b[at + 3] = (byte) (value >>> 24);
    }

    static int indexOf(byte[] haystack, byte[] needle, int from) {
        outer:
        for (int i = from; i + needle.length <= haystack.length; i++) {
            for (int j = 0; j < needle.length; j++) {
                if (haystack[i + j] != needle[j]) {
                    continue outer;
                }
            }
            return i;
        }
        return -1;
    }

    /**
     * The build's stamping step:
     * {@code LauncherImage <linked exe> <md5> <output exe> [--desktop-notices]}.
     * The output may be the input; it is replaced in one step.
     *
     * @param args the linked launcher, the digest, the output file, and the
     *     option that turns the desktop notices on
     * @throws Exception when the template is refused or a file cannot be read or written
     */
    public static void main(String[] args) throws Exception {
        if ((args.length != 3 && args.length != 4) || (args.length == 4 && !args[3].equals(DESKTOP_NOTICES))) {
            System.err.println("usage: LauncherImage <linked exe> <md5> <output exe> [" + DESKTOP_NOTICES + "]");
            System.exit(2);
        }
        Path in = Path.of(args[0]);
        Path out = Path.of(args[2]);
        if (!isDigest(args[1])) {
            System.err.println("LauncherImage: not 32 lowercase hexadecimal digits: " + args[1]);
            System.exit(1);
        }
        byte[] stamped;
        try {
            stamped = of(Files.readAllBytes(in)).stamp(args[1], args.length == 4);
        } catch (TemplateException e) {
            System.err.println("LauncherImage: " + in + ": " + e.getMessage());
            System.exit(1);
            return;
        }
        // A build stopped part-way must not leave a launcher cut short for
        // make to take as up to date: written beside it, then moved over it.
        Path tmp = Packager.createBeside(out.toAbsolutePath(), false);
        try {
            writeExecutable(tmp, stamped);
            Packager.moveOver(tmp, out);
        } finally {
            Packager.deleteQuietly(tmp);
        }
    }

    /** Writes {@code bytes} to {@code out}, a new file or one that is replaced, as a program (rwxr-xr-x). */
    static void writeExecutable(Path out, byte[] bytes) throws IOException {
        Files.write(out, bytes);
        try {
            Files.setPosixFilePermissions(out, PosixFilePermissions.fromString("rwxr-xr-x"));
        } catch (UnsupportedOperationException e) {
            // not a POSIX file system: the file's mode is the system's own
        }
    }
}
