package org.veltrix.client;

import java.io.ByteArrayOutputStream;
import java.nio.ByteBuffer;
import java.nio.CharBuffer;
import java.nio.charset.CharacterCodingException;
import java.nio.charset.CodingErrorAction;
import java.nio.charset.StandardCharsets;

/**
 * Percent-encoding of request values and decoding of response values.
 *
 * <p>The launcher percent-decodes a whole request first and only then cuts it
 * at "&amp;" and "=". An encoded "&amp;" or "=" therefore splits the request
 * just like a plain one, so no value can carry either character; such values
 * are refused here instead of being sent and misread.
 */
final class Percent {
    private Percent() {}

    private static final char[] HEX = "0123456789ABCDEF".toCharArray();

    /** The bytes that travel as they are: A-Z, a-z, 0-9 and - . _ ~. */
    static boolean isUnreserved(int b) {
        return (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9')
                || b == '-' || b == '.' || b == '_' || b == '~';
    }

    /**
     * Encodes one request value: its UTF-8 bytes, unreserved bytes as they are,
     * every other byte as "%" and two uppercase hexadecimal digits.
     *
     * @param name the parameter's name, for the exception message
     * @throws IllegalArgumentException if the launcher could not receive the value
     */
    static String encode(String name, String value) {
        if (value == null) {
            throw new IllegalArgumentException(name + " is null");
        }
        for (int i = 0; i < value.length(); i++) {
            char c = value.charAt(i);
            if (c == '\0') {
                throw new IllegalArgumentException(name + " contains a NUL character at index " + i
                        + "; the launcher passes its values to Windows, which refuses NULs in text");
            }
            if (c == '&' || c == '=') {
                throw new IllegalArgumentException(name + " contains '" + c + "' at index " + i
                        + "; the launcher decodes a request before it splits it at '&' and '=',"
                        + " so no value can carry either character, not even encoded");
            }
        }
        byte[] utf8 = utf8(name, value);
        StringBuilder out = new StringBuilder(utf8.length * 3);
        for (byte x : utf8) {
            int b = x & 0xFF;
            if (isUnreserved(b)) {
                out.append((char) b);
            } else {
                out.append('%').append(HEX[b >> 4]).append(HEX[b & 0xF]);
            }
        }
        return out.toString();
    }

    /**
     * The value's UTF-8 bytes. An unpaired surrogate has no UTF-8 form
     * (String.getBytes would quietly put a "?" in its place), and bytes that
     * decode to invalid UTF-8 make the launcher refuse the whole request.
     */
    private static byte[] utf8(String name, String value) {
        try {
            ByteBuffer bytes = StandardCharsets.UTF_8.newEncoder()
                    .onMalformedInput(CodingErrorAction.REPORT)
                    .onUnmappableCharacter(CodingErrorAction.REPORT)
                    .encode(CharBuffer.wrap(value));
            byte[] out = new byte[bytes.remaining()];
            bytes.get(out);
            return out;
        } catch (CharacterCodingException e) {
            throw new IllegalArgumentException(name
                    + " is not well-formed UTF-16 (an unpaired surrogate); it has no UTF-8 form", e);
        }
    }

    private static int hexValue(int b) {
        if (b >= '0' && b <= '9') return b - '0';
        if (b >= 'A' && b <= 'F') return b - 'A' + 10;
        if (b >= 'a' && b <= 'f') return b - 'a' + 10;
        return -1;
    }

    /**
     * Decodes one response value. The launcher writes unreserved bytes as they
     * are and everything else as an escape; anything outside that form, or
     * bytes that are not UTF-8, mean the line is not a response.
     *
     * @return the text, or {@code null} if the value is not well-formed
     */
    static String decode(String value) {
        ByteArrayOutputStream bytes = new ByteArrayOutputStream(value.length());
        for (int i = 0; i < value.length(); i++) {
            char c = value.charAt(i);
            if (c == '%') {
                if (i + 2 >= value.length()) {
                    return null;
                }
                int hi = hexValue(value.charAt(i + 1));
                int lo = hexValue(value.charAt(i + 2));
                if (hi < 0 || lo < 0) {
                    return null;
                }
                bytes.write(hi * 16 + lo);
                i += 2;
            } else if (c < 0x80 && isUnreserved(c)) {
                bytes.write(c);
            } else {
                return null;
            }
        }
        try {
            return StandardCharsets.UTF_8.newDecoder()
                    .onMalformedInput(CodingErrorAction.REPORT)
                    .onUnmappableCharacter(CodingErrorAction.REPORT)
                    .decode(ByteBuffer.wrap(bytes.toByteArray()))
                    .toString();
        } catch (CharacterCodingException e) {
            return null;
        }
    }
}
