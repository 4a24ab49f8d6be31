package org.veltrix.packager;

import java.io.ByteArrayOutputStream;
import java.math.BigInteger;
import java.nio.charset.StandardCharsets;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;

/**
 * The few ASN.1 DER encodings a code signature needs, written and read with
 * the JDK alone. Only single-byte tags (tag numbers up to 30) and definite
 * lengths exist here: every structure of a PKCS#7 signature and of a
 * timestamp reply fits. The reader takes DER only (minimal lengths, nothing
 * after the last value), so a value read is also the exact bytes the writer
 * would embed.
 */
final class Der {
    static final int BOOLEAN = 0x01;
    static final int INTEGER = 0x02;
    static final int BIT_STRING = 0x03;
    static final int OCTET_STRING = 0x04;
    static final int NULL = 0x05;
    static final int OID = 0x06;
    static final int BMP_STRING = 0x1E;
    static final int GENERALIZED_TIME = 0x18;
    static final int SEQUENCE = 0x30;
    static final int SET = 0x31;
    /** Context-specific constructed [0]: add the tag number. */
    static final int CONTEXT = 0xA0;

    private Der() {
    }

    /** A value that is not DER this reader accepts. */
    static final class DerException extends Exception {
        private static final long serialVersionUID = 1L;

        DerException(String message) {
            super(message);
        }
    }

    // ---- writing

    /** One value: the tag, the length in its shortest form, the contents concatenated. */
    static byte[] tlv(int tag, byte[]... contents) {
        int length = 0;
        for (byte[] c : contents) {
            length += c.length;
        }
        ByteArrayOutputStream out = new ByteArrayOutputStream(length + 6);
        out.write(tag);
        if (length < 0x80) {
            out.write(length);
        } else {
            int bytes = (32 - Integer.numberOfLeadingZeros(length) + 7) / 8;
            out.write(0x80 | bytes);
            for (int i = bytes - 1; i >= 0; i--) {
                out.write(length >>> (8 * i));
            }
        }
        for (byte[] c : contents) {
            out.writeBytes(c);
        }
        return out.toByteArray();
    }

    static byte[] sequence(byte[]... items) {
        return tlv(SEQUENCE, items);
    }

    /** A SET OF: its elements in the order of their encodings, as DER requires. */
    static byte[] setOf(byte[]... items) {
        return tlv(SET, sorted(items));
    }

    /** [n] EXPLICIT: the values inside a constructed context tag. */
    static byte[] explicit(int n, byte[]... items) {
        return tlv(CONTEXT | n, items);
    }

    /** An encoded value under another single-byte tag ([n] IMPLICIT), the contents unchanged. */
    static byte[] retag(int tag, byte[] encoded) {
        byte[] out = encoded.clone();
        out[0] = (byte) tag;
        return out;
    }

    /**
     * The elements in the order X.690 sets for SET OF: their encodings
     * compared as unsigned octet strings, a shorter one padded with zeros.
     */
    static byte[][] sorted(byte[]... items) {
        byte[][] out = items.clone();
        Arrays.sort(out, (a, b) -> {
            for (int i = 0; i < Math.max(a.length, b.length); i++) {
                int x = i < a.length ? a[i] & 0xFF : 0;
                int y = i < b.length ? b[i] & 0xFF : 0;
                if (x != y) {
                    return x - y;
                }
            }
            return 0;
        });
        return out;
    }

    static byte[] integer(BigInteger value) {
        return tlv(INTEGER, value.toByteArray());
    }

    static byte[] integer(long value) {
        return integer(BigInteger.valueOf(value));
    }

    static byte[] octetString(byte[] value) {
        return tlv(OCTET_STRING, value);
    }

    static byte[] nul() {
        return tlv(NULL);
    }

    static byte[] bool(boolean value) {
        return tlv(BOOLEAN, new byte[] {(byte) (value ? 0xFF : 0x00)});
    }

    /** A BIT STRING of no bits: only the count of unused bits, 0. */
    static byte[] emptyBitString() {
        return tlv(BIT_STRING, new byte[] {0});
    }

    /** The contents of a BMPString: UTF-16 big-endian code units. */
    static byte[] bmpContents(String text) {
        return text.getBytes(StandardCharsets.UTF_16BE);
    }

    /** An OBJECT IDENTIFIER from its dotted form: the first two arcs as 40a+b, each arc in base 128. */
    static byte[] oid(String dotted) {
        String[] parts = dotted.split("\\.", -1);
        if (parts.length < 2) {
            throw new IllegalArgumentException("not an object identifier: " + dotted);
        }
        BigInteger[] arcs = new BigInteger[parts.length];
        for (int i = 0; i < parts.length; i++) {
            if (!parts[i].matches("0|[1-9][0-9]*")) {
                throw new IllegalArgumentException("not an object identifier: " + dotted);
            }
            arcs[i] = new BigInteger(parts[i]);
        }
        if (arcs[0].compareTo(BigInteger.TWO) > 0 || (arcs[0].intValue() < 2 && arcs[1].compareTo(BigInteger.valueOf(39)) > 0)) {
            throw new IllegalArgumentException("not an object identifier: " + dotted);
        }
        ByteArrayOutputStream out = new ByteArrayOutputStream();
        base128(out, arcs[0].multiply(BigInteger.valueOf(40)).add(arcs[1]));
        for (int i = 2; i < arcs.length; i++) {
            base128(out, arcs[i]);
        }
        return tlv(OID, out.toByteArray());
    }

    private static void base128(ByteArrayOutputStream out, BigInteger arc) {
        int groups = Math.max(1, (arc.bitLength() + 6) / 7);
        for (int g = groups - 1; g >= 0; g--) {
            int bits = arc.shiftRight(7 * g).intValue() & 0x7F;
            out.write(g > 0 ? bits | 0x80 : bits);
        }
    }

    /** An AlgorithmIdentifier with NULL parameters, as RSA and the SHA-2 digests are named in signatures. */
    static byte[] algorithm(String oid) {
        return sequence(oid(oid), nul());
    }

    /** An AlgorithmIdentifier without parameters, as ECDSA's are. */
    static byte[] algorithmWithoutParameters(String oid) {
        return sequence(oid(oid));
    }

    // ---- reading

    /**
     * A value read in place: its tag and where its header and contents lie
     * within the source bytes.
     */
    record Value(int tag, byte[] source, int start, int contentStart, int end) {
        byte[] contents() {
            return Arrays.copyOfRange(source, contentStart, end);
        }

        /** The whole encoding: tag, length and contents. */
        byte[] encoded() {
            return Arrays.copyOfRange(source, start, end);
        }

        boolean constructed() {
            return (tag & 0x20) != 0;
        }

        /** The values inside a constructed value, in order. */
        List<Value> children() throws DerException {
            if (!constructed()) {
                throw new DerException("tag 0x" + Integer.toHexString(tag) + " is not constructed");
            }
            List<Value> out = new ArrayList<>();
            for (int at = contentStart; at < end; at = out.get(out.size() - 1).end()) {
                out.add(readAt(source, at, end));
            }
            return out;
        }

        /** The child at {@code index}, which must be there and carry {@code tag}. */
        Value child(int index, int tag) throws DerException {
            List<Value> all = children();
            if (index >= all.size()) {
                throw new DerException("a value is missing: element " + index + " of tag 0x" + Integer.toHexString(this.tag));
            }
            return all.get(index).expect(tag);
        }

        Value expect(int tag) throws DerException {
            if (this.tag != tag) {
                throw new DerException("tag 0x" + Integer.toHexString(this.tag) + " where 0x"
                        + Integer.toHexString(tag) + " belongs");
            }
            return this;
        }

        BigInteger integer() throws DerException {
            expect(INTEGER);
            if (end == contentStart) {
                throw new DerException("an INTEGER without contents");
            }
            if (end - contentStart > 1 && (source[contentStart] == 0 && source[contentStart + 1] >= 0
                    || source[contentStart] == -1 && source[contentStart + 1] < 0)) {
                throw new DerException("an INTEGER not in its shortest form");
            }
            return new BigInteger(contents());
        }

        String oid() throws DerException {
            expect(OID);
            if (end == contentStart || (source[end - 1] & 0x80) != 0) {
                throw new DerException("a truncated OBJECT IDENTIFIER");
            }
            StringBuilder text = new StringBuilder();
            BigInteger arc = BigInteger.ZERO;
            boolean first = true;
            for (int i = contentStart; i < end; i++) {
                if (arc.signum() == 0 && (source[i] & 0xFF) == 0x80) {
                    throw new DerException("an OBJECT IDENTIFIER arc not in its shortest form");
                }
                arc = arc.shiftLeft(7).or(BigInteger.valueOf(source[i] & 0x7F));
                if ((source[i] & 0x80) == 0) {
                    if (first) {
                        int top = arc.compareTo(BigInteger.valueOf(80)) >= 0 ? 2 : arc.intValue() / 40;
                        text.append(top).append('.').append(arc.subtract(BigInteger.valueOf(40L * top)));
                        first = false;
                    } else {
                        text.append('.').append(arc);
                    }
                    arc = BigInteger.ZERO;
                }
            }
            return text.toString();
        }
    }

    /** Reads the one value that {@code der} holds, with nothing after it. */
    static Value read(byte[] der) throws DerException {
        Value v = readAt(der, 0, der.length);
        if (v.end() != der.length) {
            throw new DerException((der.length - v.end()) + " bytes after the value");
        }
        return v;
    }

    static Value readAt(byte[] source, int at, int limit) throws DerException {
        if (limit - at < 2) {
            throw new DerException("a value cut short");
        }
        int tag = source[at] & 0xFF;
        if ((tag & 0x1F) == 0x1F) {
            throw new DerException("a tag of more than one byte");
        }
        int first = source[at + 1] & 0xFF;
        int contentStart = at + 2;
        long length;
        if (first < 0x80) {
            length = first;
        } else {
            int bytes = first & 0x7F;
            if (bytes == 0) {
                throw new DerException("an indefinite length");
            }
            if (bytes > 4 || limit - contentStart < bytes) {
                throw new DerException("a length cut short or beyond 4 bytes");
            }
            length = 0;
            for (int i = 0; i < bytes; i++) {
                length = length << 8 | (source[contentStart + i] & 0xFF);
            }
            contentStart += bytes;
            if (length < 0x80 || (source[at + 2] & 0xFF) == 0) {
                throw new DerException("a length not in its shortest form");
            }
        }
        if (length > limit - contentStart) {
            throw new DerException("a value of " + length + " bytes where " + (limit - contentStart) + " remain");
        }
        return new Value(tag, source, at, contentStart, contentStart + (int) length);
    }
}
