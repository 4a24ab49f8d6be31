package org.veltrix.packager;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.io.IOException;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.List;
import java.util.function.UnaryOperator;
import java.util.stream.Stream;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.Arguments;
import org.junit.jupiter.params.provider.MethodSource;

/** The template rule on the build's own template (system property veltrix.template). */
class LauncherImageTest {
    static final String OTHER = "0123456789abcdef0123456789abcdef";

    static byte[] template() throws IOException {
        return Files.readAllBytes(Path.of(System.getProperty("veltrix.template")));
    }

    static int slot(byte[] image) {
        return LauncherImage.indexOf(image, LauncherImage.MARKER, 0) + LauncherImage.MARKER.length;
    }

    static int noticesSlot(byte[] image) {
        return LauncherImage.indexOf(image, LauncherImage.NOTICES_MARKER, 0) + LauncherImage.NOTICES_MARKER.length;
    }

    static int storedChecksum(byte[] image, int at) {
        return (image[at] & 0xFF) | (image[at + 1] & 0xFF) << 8 | (image[at + 2] & 0xFF) << 16
                | (image[at + 3] & 0xFF) << 24;
    }

    @Test
    void checksumAgreesWithTheLinkers() throws Exception {
        // The linker writes the PE checksum of the template: stamping the
        // template with its own digest must give its bytes back.
        byte[] template = template();
        LauncherImage image = LauncherImage.of(template);
        assertArrayEquals(template, image.stamp(image.digest()));
    }

    @Test
    void stampChangesTheDigestAndTheChecksumOnly() throws Exception {
        byte[] template = template();
        byte[] stamped = LauncherImage.of(template).stamp(OTHER);
        int digestAt = slot(template);
        int checksumAt = LauncherImage.checksumOffset(template);
        List<Integer> changed = new ArrayList<>();
        for (int i = 0; i < template.length; i++) {
            boolean inDigest = i >= digestAt && i < digestAt + 32;
            boolean inChecksum = i >= checksumAt && i < checksumAt + 4;
            if (template[i] != stamped[i] && !inDigest && !inChecksum) {
                changed.add(i);
            }
        }
        assertEquals(List.of(), changed);
        assertEquals(OTHER, new String(stamped, digestAt, 32, StandardCharsets.US_ASCII));
        assertEquals(OTHER, LauncherImage.of(stamped).digest());
        // The stored checksum is the checksum of the stamped bytes.
        assertEquals(LauncherImage.checksum(stamped, checksumAt), storedChecksum(stamped, checksumAt));
    }

    @Test
    void theDesktopNoticesSwitchChangesItsByteAndTheChecksumOnly() throws Exception {
        byte[] template = template();
        LauncherImage image = LauncherImage.of(template);
        assertFalse(image.desktopNotices(), "the template's notices are off");
        byte[] off = image.stamp(OTHER);
        byte[] on = image.stamp(OTHER, true);
        assertArrayEquals(off, image.stamp(OTHER, false));
        int noticesAt = noticesSlot(template);
        int checksumAt = LauncherImage.checksumOffset(template);
        List<Integer> changed = new ArrayList<>();
        for (int i = 0; i < template.length; i++) {
            boolean inChecksum = i >= checksumAt && i < checksumAt + 4;
            if (off[i] != on[i] && i != noticesAt && !inChecksum) {
                changed.add(i);
            }
        }
        assertEquals(List.of(), changed);
        assertEquals('0', off[noticesAt]);
        assertEquals('1', on[noticesAt]);
        LauncherImage stampedOn = LauncherImage.of(on);
        assertTrue(stampedOn.desktopNotices());
        assertEquals(OTHER, stampedOn.digest());
        assertEquals(LauncherImage.checksum(on, checksumAt), storedChecksum(on, checksumAt));
        // Switched off again: the bytes of a launcher never switched on.
        assertArrayEquals(off, stampedOn.stamp(OTHER, false));
    }

    @Test
    void refusesDigestsTheLauncherCannotMatch() throws Exception {
        LauncherImage image = LauncherImage.of(template());
        for (String bad : List.of("", OTHER.toUpperCase(), OTHER.substring(1), OTHER + "0", "g" + OTHER.substring(1))) {
            assertThrows(IllegalArgumentException.class, () -> image.stamp(bad), bad);
        }
    }

    static Stream<Arguments> brokenTemplates() {
        UnaryOperator<byte[]> noSlot = b -> {
            b[slot(b) - 1] = '#';
            return b;
        };
        UnaryOperator<byte[]> twoSlots = b -> {
            // A second marker with a digest, in the DOS stub's text.
            byte[] copy = new byte[16 + 33];
            System.arraycopy(b, slot(b) - 16, copy, 0, copy.length);
            System.arraycopy(copy, 0, b, 0x40, copy.length);
            return b;
        };
        UnaryOperator<byte[]> shortDigest = b -> {
            b[slot(b) + 31] = 0;
            return b;
        };
        UnaryOperator<byte[]> upperDigest = b -> {
            b[slot(b)] = 'A';
            return b;
        };
        UnaryOperator<byte[]> noNoticesSlot = b -> {
            b[noticesSlot(b) - 1] = '#';
            return b;
        };
        UnaryOperator<byte[]> twoNoticesSlots = b -> {
            byte[] copy = new byte[16 + 2];
            System.arraycopy(b, noticesSlot(b) - 16, copy, 0, copy.length);
            System.arraycopy(copy, 0, b, 0x40, copy.length);
            return b;
        };
        UnaryOperator<byte[]> noticesNeitherOffNorOn = b -> {
            b[noticesSlot(b)] = '2';
            return b;
        };
        UnaryOperator<byte[]> noticesWithoutNul = b -> {
            b[noticesSlot(b) + 1] = '1';
            return b;
        };
        UnaryOperator<byte[]> notPe = b -> {
            b[0] = 'N';
            return b;
        };
        UnaryOperator<byte[]> noPeSignature = b -> {
            b[0x3C] = (byte) 0xF0;
            b[0x3D] = (byte) 0xFF;
            return b;
        };
        return Stream.of(
                Arguments.of("no slot", noSlot, "the template holds no digest slot"),
                Arguments.of("two slots", twoSlots, "the template holds more than one digest slot"),
                Arguments.of("short digest", shortDigest, "the template's digest slot holds no 32-digit digest"),
                Arguments.of("upper-case digest", upperDigest, "the template's digest slot holds no 32-digit digest"),
                Arguments.of("no notices slot", noNoticesSlot, "the template holds no desktop notices slot"),
                Arguments.of("two notices slots", twoNoticesSlots,
                        "the template holds more than one desktop notices slot"),
                Arguments.of("notices neither 0 nor 1", noticesNeitherOffNorOn,
                        "the template's desktop notices slot holds neither 0 nor 1"),
                Arguments.of("notices without NUL", noticesWithoutNul,
                        "the template's desktop notices slot holds neither 0 nor 1"),
                Arguments.of("no MZ header", notPe, "the template is not a Windows executable"),
                Arguments.of("no PE header", noPeSignature, "the template is not a Windows executable"));
    }

    @ParameterizedTest(name = "{0}")
    @MethodSource("brokenTemplates")
    void refusesTemplatesWithoutExactlyOneOfEachSlot(String name, UnaryOperator<byte[]> breakIt, String message)
            throws Exception {
        LauncherImage.TemplateException e = assertThrows(LauncherImage.TemplateException.class,
                () -> LauncherImage.of(breakIt.apply(template())));
        assertEquals(message, e.getMessage());
    }
}
