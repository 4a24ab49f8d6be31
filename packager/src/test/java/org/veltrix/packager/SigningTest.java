package org.veltrix.packager;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertNotEquals;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.io.ByteArrayOutputStream;
import java.io.IOException;
import java.io.PrintStream;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.security.MessageDigest;
import java.security.Signature;
import java.time.Instant;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;
import java.util.Map;
import java.util.Optional;
import java.util.stream.Stream;
import org.junit.jupiter.api.BeforeAll;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.io.TempDir;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.Arguments;
import org.junit.jupiter.params.provider.MethodSource;

/**
 * Signing the build's template with key stores made by the JDK's keytool:
 * where the signature goes, what it covers, and the keys refused before
 * anything is written. osslsigncode checks the signature itself in the
 * shipping_signing test.
 */
class SigningTest {
    static final String PASSWORD = "junit-password";
    @TempDir
    static Path keys;

    static void keytool(String... args) throws IOException, InterruptedException {
        List<String> command = new ArrayList<>(List.of(
                Path.of(System.getProperty("java.home"), "bin", "keytool").toString(),
                "-storetype", "PKCS12", "-storepass", PASSWORD, "-keypass", PASSWORD, "-noprompt"));
        command.addAll(List.of(args));
        Process p = new ProcessBuilder(command).redirectErrorStream(true).start();
        String output = new String(p.getInputStream().readAllBytes(), StandardCharsets.UTF_8);
        assertEquals(0, p.waitFor(), output);
    }

    /** A key store with one key pair of the given type and certificate extensions. */
    static Path keyStore(String name, String... options) throws Exception {
        Path file = keys.resolve(name + ".p12");
        List<String> args = new ArrayList<>(List.of("-genkeypair", "-keystore", file.toString(), "-alias", name,
                "-dname", "CN=Veltrix JUnit " + name));
        args.addAll(List.of(options));
        keytool(args.toArray(String[]::new));
        return file;
    }

    @BeforeAll
    static void keyStores() throws Exception {
        keyStore("rsa", "-keyalg", "RSA", "-keysize", "2048", "-validity", "30", "-ext", "eku=codeSigning");
        keyStore("ec", "-keyalg", "EC", "-groupname", "secp256r1", "-validity", "30", "-ext", "eku=codeSigning");
        keyStore("server", "-keyalg", "RSA", "-keysize", "2048", "-validity", "30", "-ext", "eku=serverAuth");
        keyStore("plain", "-keyalg", "RSA", "-keysize", "2048", "-validity", "30");
        keyStore("dsa", "-keyalg", "DSA", "-keysize", "2048", "-validity", "30", "-ext", "eku=codeSigning");
        keyStore("expired", "-keyalg", "RSA", "-keysize", "2048", "-startdate", "2020/01/01 00:00:00",
                "-validity", "30", "-ext", "eku=codeSigning");
        keyStore("two", "-keyalg", "RSA", "-keysize", "2048", "-validity", "30", "-ext", "eku=codeSigning");
        keytool("-genkeypair", "-keystore", keys.resolve("two.p12").toString(), "-alias", "second",
                "-dname", "CN=Veltrix JUnit second", "-keyalg", "EC", "-ext", "eku=codeSigning");
        keytool("-exportcert", "-keystore", keys.resolve("rsa.p12").toString(), "-alias", "rsa",
                "-file", keys.resolve("rsa.cer").toString());
        keytool("-importcert", "-keystore", keys.resolve("certonly.p12").toString(), "-alias", "ca",
                "-file", keys.resolve("rsa.cer").toString());
    }

    static SigningKey key(String name) throws Exception {
        return SigningKey.load(keys.resolve(name + ".p12"), PASSWORD.toCharArray(), Instant.now());
    }

    static byte[] stamped() throws Exception {
        return LauncherImage.of(LauncherImageTest.template()).stamp(LauncherImageTest.OTHER);
    }

    @Test
    void appendsTheSignatureAsTheCertificateTable() throws Exception {
        byte[] unsigned = stamped();
        byte[] before = unsigned.clone();
        byte[] signed = Authenticode.sign(unsigned, key("rsa"), Optional.empty()).image();
        assertArrayEquals(before, unsigned, "the input is not changed");
        Authenticode.Layout layout = Authenticode.layout(unsigned);
        int start = (unsigned.length + 7) & ~7;
        assertEquals(start, LauncherImage.u32(signed, layout.securityEntry()));
        long size = LauncherImage.u32(signed, layout.securityEntry() + 4);
        assertEquals(signed.length, start + size);
        assertEquals(0, size % 8);
        assertEquals(size, LauncherImage.u32(signed, start));
        assertEquals(0x0200, LauncherImage.u16(signed, start + 4));
        assertEquals(0x0002, LauncherImage.u16(signed, start + 6));
        assertEquals(LauncherImage.checksum(signed, layout.checksumOffset()),
                (int) LauncherImage.u32(signed, layout.checksumOffset()));
        // Nothing else of the image changes.
        byte[] back = Arrays.copyOf(signed, unsigned.length);
        System.arraycopy(unsigned, layout.checksumOffset(), back, layout.checksumOffset(), 4);
        System.arraycopy(unsigned, layout.securityEntry(), back, layout.securityEntry(), 8);
        assertArrayEquals(unsigned, back);
        // Signed once is enough.
        SigningException e = assertThrows(SigningException.class,
                () -> Authenticode.sign(signed, key("rsa"), Optional.empty()));
        assertEquals("the launcher is signed already", e.getMessage());
    }

    @Test
    void theDigestLeavesOutTheChecksumAndTheCertificateTableEntryOnly() throws Exception {
        byte[] image = stamped();
        Authenticode.Layout layout = Authenticode.layout(image);
        byte[] digest = Authenticode.imageDigest(image, layout);
        for (int at : new int[] {layout.checksumOffset(), layout.checksumOffset() + 3, layout.securityEntry(),
            layout.securityEntry() + 7}) {
            byte[] changed = image.clone();
            changed[at] ^= 0x5A;
            assertArrayEquals(digest, Authenticode.imageDigest(changed, layout), "byte " + at);
        }
        for (int at : new int[] {0, layout.checksumOffset() - 1, layout.checksumOffset() + 4, layout.securityEntry() - 1,
            layout.securityEntry() + 8, image.length - 1}) {
            byte[] changed = image.clone();
            changed[at] ^= 0x5A;
            assertFalse(Arrays.equals(digest, Authenticode.imageDigest(changed, layout)), "byte " + at);
        }
    }

    @Test
    void signsTheImageDigestThroughTheAttributes() throws Exception {
        // Read back: the content's digest is the image's, the messageDigest
        // attribute the content's, and the signature verifies over the
        // attributes as a SET OF with the certificate's key.
        SigningKey key = key("rsa");
        byte[] unsigned = stamped();
        byte[] signed = Authenticode.sign(unsigned, key, Optional.empty()).image();
        int start = (int) LauncherImage.u32(signed, Authenticode.layout(signed).securityEntry());
        byte[] table = Arrays.copyOfRange(signed, start + 8, signed.length);
        Der.Value contentInfo = Der.readAt(table, 0, table.length);
        assertEquals(Authenticode.SIGNED_DATA, contentInfo.child(0, Der.OID).oid());
        Der.Value signedData = contentInfo.child(1, Der.CONTEXT).child(0, Der.SEQUENCE);
        Der.Value content = signedData.child(2, Der.SEQUENCE).child(1, Der.CONTEXT).child(0, Der.SEQUENCE);
        byte[] imageDigest = content.child(1, Der.SEQUENCE).child(1, Der.OCTET_STRING).contents();
        assertArrayEquals(Authenticode.imageDigest(Arrays.copyOf(unsigned, start), Authenticode.layout(unsigned)),
                imageDigest);
        Der.Value signer = signedData.child(4, Der.SET).child(0, Der.SEQUENCE);
        Der.Value attributes = signer.child(3, Der.CONTEXT);
        byte[] contentDigest = MessageDigest.getInstance("SHA-256").digest(content.contents());
        boolean found = false;
        for (Der.Value attribute : attributes.children()) {
            if (attribute.child(0, Der.OID).oid().equals(Authenticode.MESSAGE_DIGEST)) {
                assertArrayEquals(contentDigest, attribute.child(1, Der.SET).child(0, Der.OCTET_STRING).contents());
                found = true;
            }
            assertNotEquals("1.2.840.113549.1.9.5", attribute.child(0, Der.OID).oid(), "no signing time");
        }
        assertTrue(found);
        Signature verifier = Signature.getInstance("SHA256withRSA");
        verifier.initVerify(key.certificate());
        verifier.update(Der.retag(Der.SET, attributes.encoded()));
        assertTrue(verifier.verify(signer.child(5, Der.OCTET_STRING).contents()));
    }

    @Test
    void rsaSignaturesAreTheSameEachTimeAndEcSignaturesAreNot() throws Exception {
        byte[] image = stamped();
        assertArrayEquals(Authenticode.sign(image, key("rsa"), Optional.empty()).image(),
                Authenticode.sign(image, key("rsa"), Optional.empty()).image());
        byte[] ec = Authenticode.sign(image, key("ec"), Optional.empty()).image();
        assertFalse(Arrays.equals(ec, Authenticode.sign(image, key("ec"), Optional.empty()).image()));
    }

    record Run(int status, String out, String err) {
    }

    static Run run(Path dir, Map<String, String> environment, String... signing) throws Exception {
        Path runtime = dir.resolve("jre/bin");
        Files.createDirectories(runtime);
        Files.write(runtime.resolve("javaw.exe"), PackagerTest.windowsExecutable(0x8664, "PE\0\0"));
        Path archive = PackagerTest.zipArchive(dir.resolve("app.jar"));
        List<String> args = new ArrayList<>(List.of("--archive", archive.toString(), "--runtime",
                dir.resolve("jre").toString(), "--output", dir.resolve("out").toString(),
                "--zip", dir.resolve("out.zip").toString()));
        args.addAll(List.of(signing));
        ByteArrayOutputStream out = new ByteArrayOutputStream();
        ByteArrayOutputStream err = new ByteArrayOutputStream();
        int status = Packager.run(args.toArray(String[]::new), LauncherImageTest::template, environment::get,
                new PrintStream(out, true, StandardCharsets.UTF_8), new PrintStream(err, true, StandardCharsets.UTF_8));
        return new Run(status, out.toString(StandardCharsets.UTF_8), err.toString(StandardCharsets.UTF_8));
    }

    @Test
    void thePackagerWritesTheSignedLauncher(@TempDir Path dir) throws Exception {
        Run r = run(dir, Map.of(LauncherSigner.PASSWORD_VARIABLE, PASSWORD), "--sign", keys.resolve("rsa.p12").toString());
        assertEquals(0, r.status(), r.err());
        assertEquals("", r.err());
        assertTrue(r.out().startsWith("signed: CN=Veltrix JUnit rsa\nveltrix.exe\n"), r.out());
        byte[] expected = Authenticode.sign(LauncherImage.of(LauncherImageTest.template())
                .stamp(Packager.md5(dir.resolve("app.jar"))), key("rsa"), Optional.empty()).image();
        assertArrayEquals(expected, Files.readAllBytes(dir.resolve("out/veltrix.exe")));
    }

    @Test
    void anExpiredCertificateIsWarnedAboutAndUsed(@TempDir Path dir) throws Exception {
        Run r = run(dir, Map.of(LauncherSigner.PASSWORD_VARIABLE, PASSWORD),
                "--sign", keys.resolve("expired.p12").toString());
        assertEquals(0, r.status(), r.err());
        assertEquals("veltrix-packager: warning: the certificate CN=Veltrix JUnit expired expired on 2020-01-31T00:00:00Z:"
                + " signing with it all the same, though a verifier accepts the signature only with a timestamp"
                + " from before then\n", r.err());
        assertTrue(Files.isRegularFile(dir.resolve("out/veltrix.exe")));
    }

    static Stream<Arguments> refusals() {
        return Stream.of(
                Arguments.of("no password", null, "rsa",
                        "--sign needs the key store's password in the environment variable VELTRIX_SIGN_PASSWORD"),
                Arguments.of("wrong password", "not-" + PASSWORD, "rsa", "wrong password for the key store KEYS/rsa.p12"),
                Arguments.of("no key store", PASSWORD, "none", "no key store file: KEYS/none.p12"),
                Arguments.of("not a key store", PASSWORD, "rsa.cer", "cannot read the key store KEYS/rsa.cer.p12: "),
                Arguments.of("no private key", PASSWORD, "certonly", "the key store KEYS/certonly.p12 holds no private key"),
                Arguments.of("two private keys", PASSWORD, "two",
                        "the key store KEYS/two.p12 holds 2 private keys: keep only the signing key in it"),
                Arguments.of("server certificate", PASSWORD, "server", "the certificate CN=Veltrix JUnit server is not for"
                        + " code signing: its extended key usage leaves it out (codeSigning, 1.3.6.1.5.5.7.3.3)"),
                Arguments.of("no extended key usage", PASSWORD, "plain", "the certificate CN=Veltrix JUnit plain is not for"
                        + " code signing: it has no extended key usage (codeSigning, 1.3.6.1.5.5.7.3.3)"),
                Arguments.of("DSA key", PASSWORD, "dsa", "the private key in KEYS/dsa.p12 is of type DSA:"
                        + " only RSA and EC keys can sign"));
    }

    @ParameterizedTest(name = "{0}")
    @MethodSource("refusals")
    void refusesKeysBeforeWritingAnything(String name, String password, String store, String message,
            @TempDir Path dir) throws Exception {
        if (store.equals("rsa.cer")) {
            Files.copy(keys.resolve("rsa.cer"), keys.resolve("rsa.cer.p12"), java.nio.file.StandardCopyOption.REPLACE_EXISTING);
        }
        Map<String, String> environment = password == null ? Map.of() : Map.of(LauncherSigner.PASSWORD_VARIABLE, password);
        Run r = run(dir, environment, "--sign", keys.resolve(store + ".p12").toString());
        assertEquals(1, r.status());
        assertTrue(r.err().startsWith("veltrix-packager: " + message.replace("KEYS", keys.toString())), r.err());
        assertEquals(1, r.err().lines().count(), r.err());
        assertEquals("", r.out());
        assertFalse(Files.exists(dir.resolve("out")));
        assertFalse(Files.exists(dir.resolve("out.zip")));
    }

    @Test
    void refusesTimestampAddressesItCannotUse(@TempDir Path dir) throws Exception {
        Map<String, String> environment = Map.of(LauncherSigner.PASSWORD_VARIABLE, PASSWORD);
        String rsa = keys.resolve("rsa.p12").toString();
        Run withoutSign = run(dir, environment, "--timestamp", "http://127.0.0.1/");
        assertEquals(2, withoutSign.status());
        assertTrue(withoutSign.err().startsWith("veltrix-packager: --timestamp needs --sign; usage: "), withoutSign.err());
        for (String bad : List.of("ftp://127.0.0.1/", "127.0.0.1:318", "http:/no-host", "http://bad host/")) {
            Run r = run(dir, environment, "--sign", rsa, "--timestamp", bad);
            assertEquals(2, r.status(), bad);
            assertTrue(r.err().startsWith("veltrix-packager: --timestamp needs an http:// or https:// address: " + bad + "; usage: "),
                    r.err());
        }
        assertFalse(Files.exists(dir.resolve("out")));
    }
}
