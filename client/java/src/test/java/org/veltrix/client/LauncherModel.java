package org.veltrix.client;

import java.io.ByteArrayOutputStream;
import java.nio.ByteBuffer;
import java.nio.charset.CharacterCodingException;
import java.nio.charset.CodingErrorAction;
import java.nio.charset.StandardCharsets;
import java.security.MessageDigest;
import java.security.NoSuchAlgorithmException;
import java.util.LinkedHashMap;
import java.util.Map;

/**
 * The launcher's reading of a request, as the launcher does it, so the tests
 * check what the launcher would make of the client's bytes rather than what
 * the client meant: the byte mapping of a message, percent-decoding of the
 * whole message, and the split at "&amp;" and "=".
 */
final class LauncherModel {
    private LauncherModel() {}

    /** A request the launcher refuses: it reports it, answers nothing and reads on. */
    static final class Refused extends Exception {
        private static final long serialVersionUID = 1L;

        Refused(String message) {
            super(message);
        }
    }

    static boolean isTerminator(int b) {
        return b == 0x09 || b == 0x0A || b == 0x0C || b == 0x0D || b == 0x20;
    }

    /** Appends one received byte (not a terminator) to a message as the launcher does. */
    static void appendMapped(StringBuilder message, int b) {
        if (b == 0) {
            return; // NUL bytes are ignored
        }
        message.append((char) b); // 0x80-0xFF become U+0080-U+00FF
    }

    /** Percent-decoding of the launcher: lenient escapes, then the bytes must be UTF-8. */
    static String percentDecode(String message) throws Refused {
        byte[] in = message.getBytes(StandardCharsets.UTF_8);
        ByteArrayOutputStream out = new ByteArrayOutputStream();
        int i = 0;
        while (i < in.length) {
            if (in[i] != '%') {
                out.write(in[i++]);
                continue;
            }
            if (in.length - i - 1 < 2) {
                out.write(in, i, in.length - i);
                break;
            }
            int hi = hex(in[i + 1]);
            if (hi < 0) {
                out.write('%');
                i += 1;
                continue;
            }
            int lo = hex(in[i + 2]);
            if (lo < 0) {
                out.write('%');
                out.write(in[i + 1]);
                i += 2;
                continue;
            }
            out.write(hi * 16 + lo);
            i += 3;
        }
        try {
            return StandardCharsets.UTF_8.newDecoder()
                    .onMalformedInput(CodingErrorAction.REPORT)
                    .decode(ByteBuffer.wrap(out.toByteArray()))
                    .toString();
        } catch (CharacterCodingException e) {
            throw new Refused("message error");
        }
    }

    private static int hex(byte b) {
        if (b >= '0' && b <= '9') return b - '0';
        if (b >= 'A' && b <= 'F') return b - 'A' + 10;
        if (b >= 'a' && b <= 'f') return b - 'a' + 10;
        return -1;
    }

    /** The launcher's split of a decoded request: pieces at "&amp;", key and value at "=". */
    static Map<String, String> parseParams(String decoded) throws Refused {
        Map<String, String> map = new LinkedHashMap<>();
        for (String piece : decoded.split("&", -1)) {
            int eq = piece.indexOf('=');
            if (eq < 0) {
                throw new Refused("param error");
            }
            String rest = piece.substring(eq + 1);
            int second = rest.indexOf('=');
            map.put(piece.substring(0, eq), second < 0 ? rest : rest.substring(0, second));
        }
        return map;
    }

    static Map<String, String> readRequest(String message) throws Refused {
        return parseParams(percentDecode(message));
    }

    private static final String ALPHABET = "QW1ERT4YU7IOP2AS5DFG8HJ0KL3ZX6CVB9NM";

    /** The launcher's client id of four device facts. */
    static String clientId(String deviceId, String deviceName, String deviceVersion, String osName) {
        StringBuilder id = new StringBuilder();
        for (String text : new String[] {deviceName, deviceVersion, osName}) {
            long sum = 0;
            for (byte b : text.getBytes(StandardCharsets.UTF_8)) {
                sum += b & 0xFF;
            }
            id.append(ALPHABET.charAt((int) (sum / 36 % 36))).append(ALPHABET.charAt((int) (sum % 36)));
        }
        id.append("QE");
        String hex;
        try {
            StringBuilder h = new StringBuilder();
            for (byte b : MessageDigest.getInstance("MD5").digest(deviceId.getBytes(StandardCharsets.UTF_8))) {
                h.append(String.format("%02x", b & 0xFF));
            }
            hex = h.toString();
        } catch (NoSuchAlgorithmException e) {
            throw new AssertionError(e);
        }
        for (int g = 0; g < 8; g++) {
            int sum = 0;
            for (int k = 0; k < 4; k++) {
                sum += hex.charAt(4 * g + k);
            }
            id.append(ALPHABET.charAt(sum % 36));
        }
        return id.toString();
    }

    private static final String UNRESERVED =
            "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-._~";

    /** The launcher's encoding of a response value: uppercase escapes for all but unreserved bytes. */
    static String percentEncode(String value) {
        StringBuilder out = new StringBuilder();
        for (byte x : value.getBytes(StandardCharsets.UTF_8)) {
            int b = x & 0xFF;
            if (UNRESERVED.indexOf(b) >= 0) {
                out.append((char) b);
            } else {
                out.append(String.format("%%%02X", b));
            }
        }
        return out.toString();
    }
}
