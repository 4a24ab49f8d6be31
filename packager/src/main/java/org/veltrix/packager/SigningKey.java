package org.veltrix.packager;

import java.io.IOException;
import java.io.InputStream;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.security.GeneralSecurityException;
import java.security.InvalidKeyException;
import java.security.KeyStore;
import java.security.PrivateKey;
import java.security.Signature;
import java.security.UnrecoverableKeyException;
import java.security.cert.Certificate;
import java.security.cert.CertificateExpiredException;
import java.security.cert.CertificateNotYetValidException;
import java.security.cert.CertificateParsingException;
import java.security.cert.X509Certificate;
import java.time.Instant;
import java.util.ArrayList;
import java.util.Collections;
import java.util.Date;
import java.util.List;

/**
 * A code-signing key and its certificate chain, from a PKCS#12 file, checked
 * before anything is signed: one private key, a certificate for it whose
 * extended key usage names code signing, and a key type that can sign here.
 * An expired certificate is only warned about: a timestamped signature made
 * while it was valid outlives it.
 */
public final class SigningKey {
    /** The extended key usage of code signing. */
    static final String CODE_SIGNING = "1.3.6.1.5.5.7.3.3";
    static final String RSA_ENCRYPTION = "1.2.840.113549.1.1.1";
    static final String ECDSA_WITH_SHA256 = "1.2.840.10045.4.3.2";

    final PrivateKey key;
    /** The signer's certificate first, then the rest of the chain as the file holds it. */
    final List<X509Certificate> chain;
    final List<String> warnings;

    private SigningKey(PrivateKey key, List<X509Certificate> chain, List<String> warnings) {
        this.key = key;
        this.chain = chain;
        this.warnings = warnings;
    }

    /**
     * Loads and checks the key of a PKCS#12 file.
     *
     * @param file the PKCS#12 file
     * @param password its password (the same for the key)
     * @param now the time expiry is judged at
     * @return the key, with the warnings about it
     * @throws SigningException naming what is wrong
     */
    public static SigningKey load(Path file, char[] password, Instant now) throws SigningException {
        KeyStore store;
        try (InputStream in = Files.newInputStream(file)) {
            store = KeyStore.getInstance("PKCS12");
            store.load(in, password);
        } catch (IOException e) {
            if (e.getCause() instanceof UnrecoverableKeyException) {
                throw new SigningException("wrong password for the key store " + file);
            }
            throw new SigningException("cannot read the key store " + file + ": " + e.getMessage());
        } catch (GeneralSecurityException e) {
            throw new SigningException("cannot read the key store " + file + ": " + e.getMessage());
        }
        try {
            List<String> keys = new ArrayList<>();
            for (String alias : Collections.list(store.aliases())) {
                if (store.isKeyEntry(alias)) {
                    keys.add(alias);
                }
            }
            if (keys.isEmpty()) {
                throw new SigningException("the key store " + file + " holds no private key");
            }
            if (keys.size() > 1) {
                throw new SigningException("the key store " + file + " holds " + keys.size()
                        + " private keys: keep only the signing key in it");
            }
            String alias = keys.get(0);
            PrivateKey key;
            try {
                key = (PrivateKey) store.getKey(alias, password);
            } catch (UnrecoverableKeyException e) {
                throw new SigningException("wrong password for the private key in " + file);
            }
            Certificate[] certificates = store.getCertificateChain(alias);
            if (certificates == null || certificates.length == 0) {
                throw new SigningException("the key store " + file + " holds no certificate for its private key");
            }
            List<X509Certificate> chain = new ArrayList<>();
            for (Certificate c : certificates) {
                chain.add((X509Certificate) c);
            }
            X509Certificate signer = chain.get(0);
            String subject = signer.getSubjectX500Principal().getName();
            if (!key.getAlgorithm().equals("RSA") && !key.getAlgorithm().equals("EC")) {
                throw new SigningException("the private key in " + file + " is of type " + key.getAlgorithm()
                        + ": only RSA and EC keys can sign");
            }
            SigningKey signing = new SigningKey(key, List.copyOf(chain), List.of());
            if (!signing.matches(signer)) {
                throw new SigningException("the certificate " + subject + " in " + file + " is not for its private key");
            }
            List<String> usage;
            try {
                usage = signer.getExtendedKeyUsage();
            } catch (CertificateParsingException e) {
                throw new SigningException("cannot read the extended key usage of " + subject + ": " + e.getMessage());
            }
            if (usage == null || !usage.contains(CODE_SIGNING)) {
                throw new SigningException("the certificate " + subject + " is not for code signing: "
                        + (usage == null ? "it has no extended key usage" : "its extended key usage leaves it out")
                        + " (codeSigning, " + CODE_SIGNING + ")");
            }
            List<String> warnings = new ArrayList<>();
            try {
                signer.checkValidity(Date.from(now));
            } catch (CertificateExpiredException e) {
                warnings.add("the certificate " + subject + " expired on " + signer.getNotAfter().toInstant()
                        + ": signing with it all the same, though a verifier accepts the signature only with"
                        + " a timestamp from before then");
            } catch (CertificateNotYetValidException e) {
                warnings.add("the certificate " + subject + " is not valid before " + signer.getNotBefore().toInstant()
                        + ": signing with it all the same");
            }
            return new SigningKey(key, List.copyOf(chain), List.copyOf(warnings));
        } catch (GeneralSecurityException e) {
            throw new SigningException("cannot use the key store " + file + ": " + e.getMessage());
        }
    }

    /** Whether the certificate's public key verifies what the private key signs. */
    private boolean matches(X509Certificate certificate) throws GeneralSecurityException {
        byte[] probe = "veltrix: does the certificate hold this key?".getBytes(StandardCharsets.US_ASCII);
        Signature verifier = Signature.getInstance(signatureAlgorithm());
        try {
            verifier.initVerify(certificate.getPublicKey());
        } catch (InvalidKeyException e) {
            return false;
        }
        verifier.update(probe);
        return verifier.verify(sign(probe));
    }

    /** @return the signature of {@code data} over its SHA-256 digest, in the form a SignerInfo holds */
    byte[] sign(byte[] data) throws GeneralSecurityException {
        Signature signer = Signature.getInstance(signatureAlgorithm());
        signer.initSign(key);
        signer.update(data);
        return signer.sign();
    }

    /** @return the signer's certificate */
    X509Certificate certificate() {
        return chain.get(0);
    }

    /** @return the JCA name of the signature over SHA-256 this key makes */
    String signatureAlgorithm() {
        return key.getAlgorithm().equals("RSA") ? "SHA256withRSA" : "SHA256withECDSA";
    }

    /**
     * @return the AlgorithmIdentifier of a SignerInfo's signature: rsaEncryption
     *         (with NULL parameters) for RSA, ecdsa-with-SHA256 for EC
     */
    byte[] signatureAlgorithmIdentifier() {
        return key.getAlgorithm().equals("RSA")
                ? Der.algorithm(RSA_ENCRYPTION)
                : Der.algorithmWithoutParameters(ECDSA_WITH_SHA256);
    }
}
