package org.veltrix.packager;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.io.InputStream;
import java.math.BigInteger;
import java.nio.file.Files;
import java.nio.file.Path;
import java.security.KeyStore;
import java.security.cert.X509Certificate;
import java.util.Collections;
import java.util.HexFormat;
import java.util.List;
import java.util.stream.Stream;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.Arguments;
import org.junit.jupiter.params.provider.MethodSource;

/** The DER writer and reader: X.690's encodings, and the reader's refusal of anything that is not DER. */
class DerTest {
    static byte[] hex(String text) {
        return HexFormat.of().parseHex(text.replace(" ", ""));
    }

    static Stream<Arguments> objectIdentifiers() {
        return Stream.of(
                Arguments.of("1.2.840.113549", "06 06 2a 86 48 86 f7 0d"),
                Arguments.of("2.16.840.1.101.3.4.2.1", "06 09 60 86 48 01 65 03 04 02 01"),
                Arguments.of("1.3.6.1.4.1.311.2.1.4", "06 0a 2b 06 01 04 01 82 37 02 01 04"),
                Arguments.of("2.999.3", "06 03 88 37 03"),
                Arguments.of("0.0", "06 01 00"),
                Arguments.of("1.2.3.18446744073709551616", "06 0c 2a 03 82 80 80 80 80 80 80 80 80 00"));
    }

    @ParameterizedTest(name = "{0}")
    @MethodSource("objectIdentifiers")
    void writesAndReadsObjectIdentifiers(String dotted, String encoding) throws Exception {
        assertArrayEquals(hex(encoding), Der.oid(dotted));
        assertEquals(dotted, Der.read(hex(encoding)).oid());
    }

    @Test
    void refusesTextsThatAreNoObjectIdentifier() {
        for (String bad : List.of("1", "3.1", "1.40", "1..2", "1.02", "1.2.", "a.b")) {
            assertThrows(IllegalArgumentException.class, () -> Der.oid(bad), bad);
        }
    }

    @Test
    void writesIntegersInTheirShortestForm() throws Exception {
        long[] values = {0, 127, 128, 255, 256, -1, -128, -129, Long.MAX_VALUE};
        String[] encodings = {"02 01 00", "02 01 7f", "02 02 00 80", "02 02 00 ff", "02 02 01 00", "02 01 ff",
            "02 01 80", "02 02 ff 7f", "02 08 7f ff ff ff ff ff ff ff"};
        for (int i = 0; i < values.length; i++) {
            assertArrayEquals(hex(encodings[i]), Der.integer(values[i]), encodings[i]);
            assertEquals(BigInteger.valueOf(values[i]), Der.read(hex(encodings[i])).integer(), encodings[i]);
        }
    }

    @Test
    void writesLengthsInTheirShortestForm() throws Exception {
        int[] lengths = {0, 127, 128, 255, 256, 65535, 65536};
        String[] headers = {"04 00", "04 7f", "04 81 80", "04 81 ff", "04 82 01 00", "04 82 ff ff", "04 83 01 00 00"};
        for (int i = 0; i < lengths.length; i++) {
            byte[] encoded = Der.octetString(new byte[lengths[i]]);
            byte[] header = hex(headers[i]);
            assertEquals(header.length + lengths[i], encoded.length);
            assertArrayEquals(header, java.util.Arrays.copyOf(encoded, header.length), headers[i]);
            Der.Value v = Der.read(encoded);
            assertEquals(header.length, v.contentStart());
            assertEquals(lengths[i], v.contents().length);
        }
    }

    @Test
    void writesTheSmallTypes() {
        assertArrayEquals(hex("05 00"), Der.nul());
        assertArrayEquals(hex("01 01 ff"), Der.bool(true));
        assertArrayEquals(hex("01 01 00"), Der.bool(false));
        assertArrayEquals(hex("03 01 00"), Der.emptyBitString());
        assertArrayEquals(hex("00 3c 00 4f 00 e9"), Der.bmpContents("<O\u00e9"));
        assertArrayEquals(hex("a1 03 05 01 00"), Der.explicit(1, hex("05 01 00")));
        assertArrayEquals(hex("a0 02 05 00"), Der.retag(Der.CONTEXT, hex("31 02 05 00")));
        assertArrayEquals(hex("30 06 30 04 06 02 2a 03"), Der.sequence(Der.algorithmWithoutParameters("1.2.3")));
    }

    @Test
    void ordersSetOfByEncoding() {
        // Unsigned comparison (0x80 after 0x7f), and a shorter encoding first
        // when it is the prefix of a longer one.
        byte[] a = hex("04 01 80");
        byte[] b = hex("04 01 7f");
        byte[] c = hex("02 01 01");
        byte[] d = hex("04 02 01 02");
        assertArrayEquals(hex("31 0d 02 01 01 04 01 7f 04 01 80 04 02 01 02"), Der.setOf(a, d, b, c));
        assertArrayEquals(hex("31 00"), Der.setOf());
    }

    static Stream<Arguments> notDer() {
        return Stream.of(
                Arguments.of("empty", "", "a value cut short"),
                Arguments.of("no length", "30", "a value cut short"),
                Arguments.of("indefinite length", "30 80 00 00", "an indefinite length"),
                Arguments.of("contents cut short", "04 05 00 00", "a value of 5 bytes where 2 remain"),
                Arguments.of("long-form length under 128", "04 81 01 00", "a length not in its shortest form"),
                Arguments.of("length with a leading zero", "04 82 00 80", "a length not in its shortest form"),
                Arguments.of("length of 5 bytes", "04 85 00 00 00 00 01 00", "a length cut short or beyond 4 bytes"),
                Arguments.of("length bytes cut short", "04 82 01", "a length cut short or beyond 4 bytes"),
                Arguments.of("tag of several bytes", "1f 81 00 00", "a tag of more than one byte"),
                Arguments.of("bytes after the value", "05 00 00", "1 bytes after the value"),
                Arguments.of("child beyond its parent", "30 03 04 02 00", "a value of 2 bytes where 1 remain"));
    }

    @ParameterizedTest(name = "{0}")
    @MethodSource("notDer")
    void refusesWhatIsNotDer(String name, String encoding, String message) {
        Der.DerException e = assertThrows(Der.DerException.class, () -> {
            Der.Value v = Der.read(hex(encoding));
            if (v.constructed()) {
                v.children();
            }
        });
        assertEquals(message, e.getMessage());
    }

    @Test
    void refusesValuesNotInTheirShortestFormOrOfAnotherType() throws Exception {
        for (String bad : List.of("02 02 00 7f", "02 02 ff 80", "02 00")) {
            assertThrows(Der.DerException.class, () -> Der.read(hex(bad)).integer(), bad);
        }
        for (String bad : List.of("06 02 80 01", "06 01 81", "06 00")) {
            assertThrows(Der.DerException.class, () -> Der.read(hex(bad)).oid(), bad);
        }
        assertThrows(Der.DerException.class, () -> Der.read(hex("04 00")).oid());
        assertThrows(Der.DerException.class, () -> Der.read(hex("04 00")).children());
        assertThrows(Der.DerException.class, () -> Der.read(hex("30 00")).child(0, Der.INTEGER));
        assertThrows(Der.DerException.class, () -> Der.read(hex("30 02 05 00")).child(0, Der.INTEGER));
    }

    /** Writes a value back from what the reader found in it: every header rebuilt by the writer. */
    static byte[] rewrite(Der.Value v) throws Der.DerException {
        if (!v.constructed()) {
            return Der.tlv(v.tag(), v.contents());
        }
        List<Der.Value> children = v.children();
        byte[][] parts = new byte[children.size()][];
        for (int i = 0; i < parts.length; i++) {
            parts[i] = rewrite(children.get(i));
        }
        return Der.tlv(v.tag(), parts);
    }

    @Test
    void readsAndRewritesTheJdksCertificates() throws Exception {
        // Real certificates from many issuers, read down to every primitive
        // value and written back: byte for byte the same.
        KeyStore cacerts = KeyStore.getInstance(KeyStore.getDefaultType());
        try (InputStream in = Files.newInputStream(Path.of(System.getProperty("java.home"), "lib", "security", "cacerts"))) {
            cacerts.load(in, null);
        }
        int read = 0;
        for (String alias : Collections.list(cacerts.aliases())) {
            if (cacerts.getCertificate(alias) instanceof X509Certificate c) {
                byte[] encoded = c.getEncoded();
                assertArrayEquals(encoded, rewrite(Der.read(encoded)), alias);
                read++;
            }
        }
        assertTrue(read > 10, "only " + read + " certificates");
    }
}
