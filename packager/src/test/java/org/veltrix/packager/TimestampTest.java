package org.veltrix.packager;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertThrows;

import com.sun.net.httpserver.HttpServer;
import java.math.BigInteger;
import java.net.InetAddress;
import java.net.InetSocketAddress;
import java.net.URI;
import java.nio.charset.StandardCharsets;
import java.time.Instant;
import java.util.ArrayDeque;
import java.util.ArrayList;
import java.util.Deque;
import java.util.List;
import java.util.stream.Stream;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.Arguments;
import org.junit.jupiter.params.provider.MethodSource;

/**
 * The timestamp reply's checks, on replies built here (the shipping_signing
 * test takes real ones from openssl).
 */
class TimestampTest {
    static final byte[] IMPRINT = Authenticode.sha256().digest("a signature".getBytes(StandardCharsets.US_ASCII));
    static final BigInteger NONCE = new BigInteger("1234567890123456789");

    static byte[] time(String text) {
        return Der.tlv(Der.GENERALIZED_TIME, text.getBytes(StandardCharsets.US_ASCII));
    }

    /** A TSTInfo over the imprint, with accuracy before the nonce as an authority writes it. */
    static byte[] info(String digest, byte[] imprint, byte[] genTime, BigInteger nonce) {
        return Der.sequence(Der.integer(1), Der.oid("1.3.6.1.4.1.99999.1"),
                Der.sequence(Der.algorithm(digest), Der.octetString(imprint)), Der.integer(42), genTime,
                Der.sequence(Der.integer(1)), Der.integer(nonce));
    }

    static byte[] token(String content, byte[] info) {
        byte[] signedData = Der.sequence(Der.integer(3), Der.setOf(Der.algorithm(Authenticode.SHA256)),
                Der.sequence(Der.oid(content), Der.explicit(0, Der.octetString(info))));
        return Der.sequence(Der.oid(Authenticode.SIGNED_DATA), Der.explicit(0, signedData));
    }

    static byte[] reply(int status, byte[] token) {
        return Der.sequence(Der.sequence(Der.integer(status)), token);
    }

    static byte[] good() {
        return token(Timestamp.TST_INFO, info(Authenticode.SHA256, IMPRINT, time("20261213101500Z"), NONCE));
    }

    @Test
    void takesTheTokenAndTheAuthoritysTime() throws Exception {
        for (int status : new int[] {0, 1}) {
            Timestamp.Token t = Timestamp.token(reply(status, good()), IMPRINT, NONCE);
            assertArrayEquals(good(), t.encoded());
            assertEquals(Instant.parse("2026-12-13T10:15:00Z"), t.time());
        }
        byte[] fraction = token(Timestamp.TST_INFO, info(Authenticode.SHA256, IMPRINT, time("20261213101500.25Z"), NONCE));
        assertEquals(Instant.parse("2026-12-13T10:15:00.25Z"), Timestamp.token(reply(0, fraction), IMPRINT, NONCE).time());
    }

    @Test
    void asksForTheImprintTheNonceAndTheCertificate() throws Exception {
        Der.Value query = Der.read(Timestamp.query(IMPRINT, NONCE));
        assertEquals(BigInteger.ONE, query.child(0, Der.INTEGER).integer());
        assertEquals(Authenticode.SHA256, query.child(1, Der.SEQUENCE).child(0, Der.SEQUENCE).child(0, Der.OID).oid());
        assertArrayEquals(IMPRINT, query.child(1, Der.SEQUENCE).child(1, Der.OCTET_STRING).contents());
        assertEquals(NONCE, query.child(2, Der.INTEGER).integer());
        assertArrayEquals(Der.bool(true), query.child(3, Der.BOOLEAN).encoded());
    }

    static Stream<Arguments> unusable() {
        byte[] other = IMPRINT.clone();
        other[0] ^= 1;
        byte[] refused = Der.sequence(Der.sequence(Der.integer(2),
                Der.sequence(Der.tlv(0x0C, "bad request".getBytes(StandardCharsets.UTF_8)))));
        return Stream.of(
                Arguments.of("refused", refused, "refused with status 2 (bad request)"),
                Arguments.of("no token", Der.sequence(Der.sequence(Der.integer(0))), "the reply holds no token"),
                Arguments.of("another imprint", reply(0, token(Timestamp.TST_INFO,
                        info(Authenticode.SHA256, other, time("20261213101500Z"), NONCE))), "the token is over another imprint"),
                Arguments.of("another digest", reply(0, token(Timestamp.TST_INFO,
                        info("1.3.14.3.2.26", IMPRINT, time("20261213101500Z"), NONCE))), "the token is over another imprint"),
                Arguments.of("another nonce", reply(0, token(Timestamp.TST_INFO,
                        info(Authenticode.SHA256, IMPRINT, time("20261213101500Z"), NONCE.add(BigInteger.ONE)))),
                        "the token does not carry the request's nonce"),
                Arguments.of("not a TSTInfo", reply(0, token("1.2.840.113549.1.7.1",
                        info(Authenticode.SHA256, IMPRINT, time("20261213101500Z"), NONCE))), "the token holds no TSTInfo"),
                Arguments.of("local time", reply(0, token(Timestamp.TST_INFO,
                        info(Authenticode.SHA256, IMPRINT, time("20261213101500"), NONCE))),
                        "a GeneralizedTime not in DER's form: 20261213101500"),
                Arguments.of("no such day", reply(0, token(Timestamp.TST_INFO,
                        info(Authenticode.SHA256, IMPRINT, time("20261332101500Z"), NONCE))),
                        "a GeneralizedTime that is no time: 20261332101500Z"),
                Arguments.of("not DER", new byte[] {0x30, (byte) 0x80, 0, 0}, "an indefinite length"));
    }

    @Test
    void postsTheQueryAndRefusesWhatTheAuthorityCannotGive() throws Exception {
        // An authority on the loopback answering each request in turn: an
        // HTTP error, a body that is no reply, then a granted reply whose
        // nonce cannot be the request's.
        List<String> contentTypes = new ArrayList<>();
        Deque<Integer> statuses = new ArrayDeque<>(List.of(500, 200, 200));
        Deque<byte[]> bodies = new ArrayDeque<>(List.of(new byte[0], "<html>".getBytes(StandardCharsets.US_ASCII),
                reply(0, good())));
        HttpServer server = HttpServer.create(new InetSocketAddress(InetAddress.getLoopbackAddress(), 0), 0);
        server.createContext("/", exchange -> {
            try (exchange) {
                contentTypes.add(exchange.getRequestMethod() + " " + exchange.getRequestHeaders().getFirst("Content-Type"));
                Der.read(exchange.getRequestBody().readAllBytes());
                byte[] body = bodies.removeFirst();
                exchange.sendResponseHeaders(statuses.removeFirst(), body.length == 0 ? -1 : body.length);
                exchange.getResponseBody().write(body);
            } catch (Der.DerException e) {
                throw new java.io.IOException(e);
            }
        });
        server.start();
        try {
            URI url = URI.create("http://127.0.0.1:" + server.getAddress().getPort() + "/tsa");
            List<String> messages = new ArrayList<>();
            for (int i = 0; i < 3; i++) {
                messages.add(assertThrows(SigningException.class, () -> Timestamp.request(url, new byte[] {1, 2}))
                        .getMessage());
            }
            assertEquals(List.of("the timestamp authority " + url + " answered HTTP 500",
                    "the timestamp authority " + url + " gave no usable timestamp: a value of 104 bytes where 4 remain",
                    "the timestamp authority " + url + " gave no usable timestamp: the token is over another imprint"),
                    messages);
            assertEquals(List.of("POST application/timestamp-query", "POST application/timestamp-query",
                    "POST application/timestamp-query"), contentTypes);
        } finally {
            server.stop(0);
        }
    }

    @ParameterizedTest(name = "{0}")
    @MethodSource("unusable")
    void refusesUnusableReplies(String name, byte[] reply, String message) {
        Exception e = assertThrows(Exception.class, () -> Timestamp.token(reply, IMPRINT, NONCE));
        assertEquals(message, e.getMessage());
    }
}
