package org.veltrix.packager;

import java.io.IOException;
import java.io.InputStream;
import java.math.BigInteger;
import java.net.ConnectException;
import java.net.URI;
import java.net.http.HttpClient;
import java.net.http.HttpRequest;
import java.net.http.HttpResponse;
import java.nio.channels.UnresolvedAddressException;
import java.nio.charset.StandardCharsets;
import java.security.SecureRandom;
import java.time.Duration;
import java.time.Instant;
import java.time.LocalDateTime;
import java.time.ZoneOffset;
import java.time.format.DateTimeFormatter;
import java.time.format.DateTimeParseException;
import java.util.Arrays;
import java.util.List;

/**
 * An RFC 3161 timestamp of a signature value: the request (a SHA-256
 * imprint, a nonce, the authority's certificate asked for) sent by HTTP
 * POST, and the reply checked before its token is used: granted, over our
 * imprint and nonce. The authority's own signature on the token is left to
 * the verifier, which knows which authorities it trusts.
 */
final class Timestamp {
    static final String TST_INFO = "1.2.840.113549.1.9.16.1.4";
    /** No real reply comes near: a token is a few kilobytes. */
    static final int MAX_REPLY = 1 << 20;

    private Timestamp() {
    }

    /** The token as the authority encoded it, and the time it put in. */
    record Token(byte[] encoded, Instant time) {
    }

    /**
     * Timestamps a signature value at an authority.
     *
     * @param url the authority's HTTP or HTTPS address
     * @param signature the signature value to timestamp
     * @return the token
     * @throws SigningException when the authority cannot be reached, refuses, or replies with another imprint or nonce
     */
    static Token request(URI url, byte[] signature) throws SigningException {
        byte[] imprint = Authenticode.sha256().digest(signature);
        BigInteger nonce = new BigInteger(63, new SecureRandom());
        HttpRequest request = HttpRequest.newBuilder(url)
                .timeout(Duration.ofSeconds(60))
                .header("Content-Type", "application/timestamp-query")
                .header("Accept", "application/timestamp-reply")
                .POST(HttpRequest.BodyPublishers.ofByteArray(query(imprint, nonce)))
                .build();
        HttpClient client = HttpClient.newBuilder().connectTimeout(Duration.ofSeconds(30))
                .followRedirects(HttpClient.Redirect.NORMAL).build();
        byte[] reply;
        try {
            HttpResponse<InputStream> response = client.send(request, HttpResponse.BodyHandlers.ofInputStream());
            try (InputStream body = response.body()) {
                if (response.statusCode() != 200) {
                    throw new SigningException("the timestamp authority " + url + " answered HTTP " + response.statusCode());
                }
                reply = body.readNBytes(MAX_REPLY + 1);
            }
        } catch (IOException e) {
            throw new SigningException("cannot reach the timestamp authority " + url + ": " + reason(e));
        } catch (InterruptedException e) {
            Thread.currentThread().interrupt();
            throw new SigningException("interrupted while timestamping at " + url);
        }
        if (reply.length > MAX_REPLY) {
            throw new SigningException("the timestamp authority " + url + " replied more than " + MAX_REPLY + " bytes");
        }
        try {
            return token(reply, imprint, nonce);
        } catch (Der.DerException | SigningException e) {
            throw new SigningException("the timestamp authority " + url + " gave no usable timestamp: " + e.getMessage());
        }
    }

    /**
     * Why the authority could not be reached: the HTTP client's own
     * exceptions often carry no message, nor do their causes.
     */
    static String reason(IOException e) {
        for (Throwable t = e; t != null; t = t.getCause()) {
            if (t instanceof UnresolvedAddressException) {
                return "unknown host";
            }
            if (t.getMessage() != null) {
                return t.getMessage();
            }
        }
        return e instanceof ConnectException ? "no connection" : e.getClass().getSimpleName();
    }

    /** TimeStampReq: version 1, the SHA-256 imprint, the nonce, certReq true. */
    static byte[] query(byte[] imprint, BigInteger nonce) {
        return Der.sequence(
                Der.integer(1),
                Der.sequence(Der.algorithm(Authenticode.SHA256), Der.octetString(imprint)),
                Der.integer(nonce),
                Der.bool(true));
    }

    /**
     * Reads a TimeStampResp: its status must grant the request, and the
     * token's TSTInfo must carry our imprint (SHA-256) and nonce.
     */
    static Token token(byte[] reply, byte[] imprint, BigInteger nonce) throws Der.DerException, SigningException {
        Der.Value response = Der.read(reply).expect(Der.SEQUENCE);
        Der.Value status = response.child(0, Der.SEQUENCE);
        BigInteger granted = status.child(0, Der.INTEGER).integer();
        if (granted.signum() != 0 && !granted.equals(BigInteger.ONE)) {
            List<Der.Value> details = status.children();
            String text = "";
            if (details.size() > 1 && details.get(1).tag() == Der.SEQUENCE && !details.get(1).children().isEmpty()) {
                text = " (" + new String(details.get(1).children().get(0).contents(), StandardCharsets.UTF_8) + ")";
            }
            throw new SigningException("refused with status " + granted + text);
        }
        List<Der.Value> parts = response.children();
        if (parts.size() < 2) {
            throw new SigningException("the reply holds no token");
        }
        Der.Value token = parts.get(1).expect(Der.SEQUENCE);
        if (!token.child(0, Der.OID).oid().equals(Authenticode.SIGNED_DATA)) {
            throw new SigningException("the token is not a SignedData");
        }
        Der.Value encapsulated = token.child(1, Der.CONTEXT).child(0, Der.SEQUENCE).child(2, Der.SEQUENCE);
        if (!encapsulated.child(0, Der.OID).oid().equals(TST_INFO)) {
            throw new SigningException("the token holds no TSTInfo");
        }
        Der.Value info = Der.read(encapsulated.child(1, Der.CONTEXT).child(0, Der.OCTET_STRING).contents())
                .expect(Der.SEQUENCE);
        Der.Value messageImprint = info.child(2, Der.SEQUENCE);
        if (!messageImprint.child(0, Der.SEQUENCE).child(0, Der.OID).oid().equals(Authenticode.SHA256)
                || !Arrays.equals(messageImprint.child(1, Der.OCTET_STRING).contents(), imprint)) {
            throw new SigningException("the token is over another imprint");
        }
        // After genTime: accuracy (SEQUENCE) and ordering (BOOLEAN) are optional, then the nonce.
        BigInteger echoed = null;
        for (Der.Value field : info.children().subList(5, info.children().size())) {
            if (field.tag() == Der.INTEGER) {
                echoed = field.integer();
                break;
            }
        }
        if (!nonce.equals(echoed)) {
            throw new SigningException("the token does not carry the request's nonce");
        }
        return new Token(token.encoded(), generalizedTime(info.child(4, Der.GENERALIZED_TIME)));
    }

    /** A GeneralizedTime in DER's form: YYYYMMDDHHMMSS, an optional fraction, and Z. */
    static Instant generalizedTime(Der.Value time) throws Der.DerException {
        String text = new String(time.contents(), StandardCharsets.US_ASCII);
        if (!text.matches("[0-9]{14}(\\.[0-9]*[1-9])?Z")) {
            throw new Der.DerException("a GeneralizedTime not in DER's form: " + text);
        }
        try {
            Instant seconds = LocalDateTime.parse(text.substring(0, 14), DateTimeFormatter.ofPattern("uuuuMMddHHmmss"))
                    .toInstant(ZoneOffset.UTC);
            if (text.length() == 15) {
                return seconds;
            }
            String fraction = (text.substring(15, text.length() - 1) + "000000000").substring(0, 9);
            return seconds.plusNanos(Long.parseLong(fraction));
        } catch (DateTimeParseException e) {
            throw new Der.DerException("a GeneralizedTime that is no time: " + text);
        }
    }
}
