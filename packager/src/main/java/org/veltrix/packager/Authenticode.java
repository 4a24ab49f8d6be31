package org.veltrix.packager;

import java.net.URI;
import java.security.GeneralSecurityException;
import java.security.MessageDigest;
import java.security.NoSuchAlgorithmException;
import java.security.cert.CertificateEncodingException;
import java.security.cert.X509Certificate;
import java.time.Instant;
import java.util.Arrays;
import java.util.Optional;

/**
 * Authenticode signing of a PE image: a PKCS#7 SignedData over the image's
 * SHA-256 digest, appended as the image's certificate table.
 *
 * <p>The digest covers the whole file except the three places a signature
 * changes: the optional header's CheckSum, the certificate-table entry of
 * the data directory, and the table itself. The image is first padded with
 * zeros to a multiple of 8 bytes, where the table must start; the padding
 * is file content and so part of the digest. The signature has no signing
 * time, so with an RSA key (whose PKCS#1 v1.5 signatures are deterministic)
 * the same image and key give the same bytes; ECDSA signatures differ from
 * run to run. A timestamp, when asked for, is Microsoft's RFC 3161
 * counter-signature: an unsigned attribute of the signer holding the
 * authority's token over the signature value.
 */
public final class Authenticode {
    static final String SHA256 = "2.16.840.1.101.3.4.2.1";
    static final String SIGNED_DATA = "1.2.840.113549.1.7.2";
    static final String CONTENT_TYPE = "1.2.840.113549.1.9.3";
    static final String MESSAGE_DIGEST = "1.2.840.113549.1.9.4";
    static final String SPC_INDIRECT_DATA = "1.3.6.1.4.1.311.2.1.4";
    static final String SPC_PE_IMAGE_DATA = "1.3.6.1.4.1.311.2.1.15";
    static final String SPC_SP_OPUS_INFO = "1.3.6.1.4.1.311.2.1.12";
    static final String SPC_STATEMENT_TYPE = "1.3.6.1.4.1.311.2.1.11";
    static final String INDIVIDUAL_CODE_SIGNING = "1.3.6.1.4.1.311.2.1.21";
    static final String RFC3161_COUNTER_SIGNATURE = "1.3.6.1.4.1.311.3.3.1";

    /** WIN_CERTIFICATE: revision 2.0, a PKCS#7 SignedData. */
    static final int WIN_CERT_REVISION_2_0 = 0x0200;
    static final int WIN_CERT_TYPE_PKCS_SIGNED_DATA = 0x0002;

    private Authenticode() {
    }

    /** A signed image, with the time its timestamp authority gave, if one was asked. */
    public record Signed(byte[] image, Optional<Instant> timestamp) {
    }

    /** Where a signature changes an image: the CheckSum field and the certificate-table entry. */
    record Layout(int checksumOffset, int securityEntry) {
    }

    /**
     * Signs an unsigned PE image.
     *
     * @param peImage the image; not changed
     * @param key the signing key
     * @param timestampUrl the RFC 3161 authority to timestamp the signature at, if any
     * @return the image followed by its certificate table, the data-directory
     *         entry pointing at the table and the checksum recomputed
     * @throws SigningException for an image that is not an unsigned PE image,
     *         a key that fails to sign, or a timestamp that fails
     */
    public static Signed sign(byte[] peImage, SigningKey key, Optional<URI> timestampUrl) throws SigningException {
        Layout layout = layout(peImage);
        if (LauncherImage.u32(peImage, layout.securityEntry()) != 0
                || LauncherImage.u32(peImage, layout.securityEntry() + 4) != 0) {
            throw new SigningException("the launcher is signed already");
        }
        int start = (peImage.length + 7) & ~7;
        byte[] image = Arrays.copyOf(peImage, start);
        byte[] content = indirectDataContent(imageDigest(image, layout));
        try {
            byte[] attributes = authenticatedAttributes(content);
            byte[] signature = key.sign(attributes);
            Optional<Timestamp.Token> token = Optional.empty();
            if (timestampUrl.isPresent()) {
                token = Optional.of(Timestamp.request(timestampUrl.get(), signature));
            }
            byte[] table = winCertificate(signedData(content, key, attributes, signature,
                    token.map(Timestamp.Token::encoded)));
            byte[] out = Arrays.copyOf(image, start + table.length);
            System.arraycopy(table, 0, out, start, table.length);
            LauncherImage.put32(out, layout.securityEntry(), start);
            LauncherImage.put32(out, layout.securityEntry() + 4, table.length);
            LauncherImage.writeChecksum(out, layout.checksumOffset());
            return new Signed(out, token.map(Timestamp.Token::time));
        } catch (GeneralSecurityException e) {
            throw new SigningException("cannot sign with the key: " + e.getMessage());
        }
    }

    /**
     * Finds the CheckSum field and the certificate-table entry (entry 4 of
     * the data directory, after the optional header's fixed fields: 96
     * bytes in PE32, 112 in PE32+).
     */
    static Layout layout(byte[] pe) throws SigningException {
        int checksumAt;
        try {
            checksumAt = LauncherImage.checksumOffset(pe);
        } catch (LauncherImage.TemplateException e) {
            throw new SigningException("cannot sign the launcher: " + e.getMessage());
        }
        int peAt = checksumAt - 24 - 64;
        int optionalAt = peAt + 24;
        int optionalSize = LauncherImage.u16(pe, peAt + 20);
        int magic = LauncherImage.u16(pe, optionalAt);
        int directory = magic == 0x20B ? 112 : magic == 0x10B ? 96 : -1;
        if (directory < 0) {
            throw new SigningException("cannot sign the launcher: neither a PE32 nor a PE32+ optional header");
        }
        int entry = optionalAt + directory + 4 * 8;
        if (directory + 5 * 8 > optionalSize || entry + 8 > pe.length
                || LauncherImage.u32(pe, optionalAt + directory - 4) < 5) {
            throw new SigningException("cannot sign the launcher: its data directory has no certificate-table entry");
        }
        return new Layout(checksumAt, entry);
    }

    /** The image's SHA-256 digest, leaving out the CheckSum field and the certificate-table entry. */
    static byte[] imageDigest(byte[] image, Layout layout) {
        MessageDigest sha256 = sha256();
        sha256.update(image, 0, layout.checksumOffset());
        sha256.update(image, layout.checksumOffset() + 4, layout.securityEntry() - layout.checksumOffset() - 4);
        sha256.update(image, layout.securityEntry() + 8, image.length - layout.securityEntry() - 8);
        return sha256.digest();
    }

    /**
     * SpcIndirectDataContent: SpcPeImageData (no flags, the file link as
     * the obsolete-marker string every signer writes) and the image digest.
     */
    static byte[] indirectDataContent(byte[] imageDigest) {
        byte[] obsolete = Der.tlv(0x80, Der.bmpContents("<<<Obsolete>>>"));
        byte[] peImageData = Der.sequence(Der.emptyBitString(), Der.explicit(0, Der.explicit(2, obsolete)));
        return Der.sequence(
                Der.sequence(Der.oid(SPC_PE_IMAGE_DATA), peImageData),
                Der.sequence(Der.algorithm(SHA256), Der.octetString(imageDigest)));
    }

    /**
     * The signed attributes as the SET OF the signature covers: the content
     * type, the digest of the content's contents (the SpcIndirectDataContent
     * without its own tag and length), an empty SpcSpOpusInfo and the
     * individual code-signing statement. No signing time.
     */
    static byte[] authenticatedAttributes(byte[] content) throws GeneralSecurityException {
        Der.Value value;
        try {
            value = Der.read(content);
        } catch (Der.DerException e) {
            throw new IllegalStateException("the content this class wrote is not DER", e);
        }
        MessageDigest sha256 = sha256();
        sha256.update(content, value.contentStart(), value.end() - value.contentStart());
        return Der.setOf(
                attribute(CONTENT_TYPE, Der.oid(SPC_INDIRECT_DATA)),
                attribute(MESSAGE_DIGEST, Der.octetString(sha256.digest())),
                attribute(SPC_SP_OPUS_INFO, Der.sequence()),
                attribute(SPC_STATEMENT_TYPE, Der.sequence(Der.oid(INDIVIDUAL_CODE_SIGNING))));
    }

    static byte[] attribute(String type, byte[] value) {
        return Der.sequence(Der.oid(type), Der.setOf(value));
    }

    /** ContentInfo(SignedData): version 1, SHA-256, the content, the chain, one SignerInfo. */
    static byte[] signedData(byte[] content, SigningKey key, byte[] attributes, byte[] signature,
            Optional<byte[]> timestampToken) throws GeneralSecurityException {
        byte[][] certificates = new byte[key.chain.size()][];
        for (int i = 0; i < certificates.length; i++) {
            certificates[i] = key.chain.get(i).getEncoded();
        }
        byte[] signerInfo = Der.sequence(
                Der.integer(1),
                issuerAndSerialNumber(key.certificate()),
                Der.algorithm(SHA256),
                Der.retag(Der.CONTEXT, attributes),
                key.signatureAlgorithmIdentifier(),
                Der.octetString(signature),
                timestampToken.map(token -> Der.retag(Der.CONTEXT | 1,
                        Der.setOf(attribute(RFC3161_COUNTER_SIGNATURE, token)))).orElse(new byte[0]));
        byte[] signedData = Der.sequence(
                Der.integer(1),
                Der.setOf(Der.algorithm(SHA256)),
                Der.sequence(Der.oid(SPC_INDIRECT_DATA), Der.explicit(0, content)),
                Der.retag(Der.CONTEXT, Der.setOf(certificates)),
                Der.setOf(signerInfo));
        return Der.sequence(Der.oid(SIGNED_DATA), Der.explicit(0, signedData));
    }

    /** The issuer and serial number exactly as the certificate encodes them. */
    static byte[] issuerAndSerialNumber(X509Certificate certificate) throws CertificateEncodingException {
        try {
            Der.Value tbs = Der.read(certificate.getTBSCertificate()).expect(Der.SEQUENCE);
            int at = tbs.children().get(0).tag() == Der.CONTEXT ? 1 : 0;
            Der.Value serial = tbs.child(at, Der.INTEGER);
            Der.Value issuer = tbs.child(at + 2, Der.SEQUENCE);
            return Der.sequence(issuer.encoded(), serial.encoded());
        } catch (Der.DerException e) {
            throw new CertificateEncodingException("the certificate is not DER: " + e.getMessage());
        }
    }

    /** WIN_CERTIFICATE: its length, revision and type, then the signature padded to a multiple of 8 bytes. */
    static byte[] winCertificate(byte[] pkcs7) {
        int length = (8 + pkcs7.length + 7) & ~7;
        byte[] out = new byte[length];
        LauncherImage.put32(out, 0, length);
        out[4] = (byte) WIN_CERT_REVISION_2_0;
        out[5] = (byte) (WIN_CERT_REVISION_2_0 >>> 8);
        out[6] = (byte) WIN_CERT_TYPE_PKCS_SIGNED_DATA;
        out[7] = (byte) (WIN_CERT_TYPE_PKCS_SIGNED_DATA >>> 8);
        System.arraycopy(pkcs7, 0, out, 8, pkcs7.length);
        return out;
    }

    static MessageDigest sha256() {
        try {
            return MessageDigest.getInstance("SHA-256");
        } catch (NoSuchAlgorithmException e) {
            throw new IllegalStateException("every Java runtime has SHA-256", e);
        }
    }
}
