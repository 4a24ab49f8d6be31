package org.veltrix.packager;

import java.io.PrintStream;
import java.net.URI;
import java.net.URISyntaxException;
import java.nio.file.Files;
import java.nio.file.Path;
import java.time.Instant;
import java.util.Arrays;
import java.util.Optional;
import java.util.function.Function;

/**
 * The packager's {@code --sign} and {@code --timestamp}: the key loaded and
 * checked before anything is written, its password taken from the
 * environment, never from the command line, where every user of the
 * machine can read it; then the stamped launcher signed.
 */
final class LauncherSigner {
    static final String PASSWORD_VARIABLE = "VELTRIX_SIGN_PASSWORD";

    private final SigningKey key;
    private final Optional<URI> timestamp;

    private LauncherSigner(SigningKey key, Optional<URI> timestamp) {
        this.key = key;
        this.timestamp = timestamp;
    }

    /** @return the text as a timestamp authority's address, if it is an absolute http or https URL */
    static Optional<URI> url(String text) {
        try {
            URI url = new URI(text);
            String scheme = url.getScheme();
            if (("http".equalsIgnoreCase(scheme) || "https".equalsIgnoreCase(scheme)) && url.getHost() != null) {
                return Optional.of(url);
            }
        } catch (URISyntaxException e) {
            // no address: empty, as for any other scheme
        }
        return Optional.empty();
    }

    /**
     * Loads and checks the key of a PKCS#12 file; each warning about it is a
     * line on {@code err}.
     *
     * @param file the PKCS#12 file
     * @param timestamp the timestamp authority, or null
     * @param environment the environment variables
     * @param err where warnings go
     * @return the signer
     * @throws SigningException naming why the key cannot sign
     */
    static LauncherSigner load(Path file, URI timestamp, Function<String, String> environment, PrintStream err)
            throws SigningException {
        String password = environment.apply(PASSWORD_VARIABLE);
        if (password == null) {
            throw new SigningException("--sign needs the key store's password in the environment variable "
                    + PASSWORD_VARIABLE);
        }
        if (!Files.isRegularFile(file)) {
            throw new SigningException("no key store file: " + file);
        }
        char[] chars = password.toCharArray();
        try {
            SigningKey key = SigningKey.load(file, chars, Instant.now());
            key.warnings.forEach(w -> err.println("veltrix-packager: warning: " + w));
            return new LauncherSigner(key, Optional.ofNullable(timestamp));
        } finally {
            Arrays.fill(chars, '\0');
        }
    }

    /**
     * Signs the stamped launcher, printing the signer and the timestamp's time.
     *
     * @param launcher the stamped, unsigned launcher
     * @param out where the lines go
     * @return the signed launcher
     * @throws SigningException when signing or timestamping fails
     */
    byte[] sign(byte[] launcher, PrintStream out) throws SigningException {
        Authenticode.Signed signed = Authenticode.sign(launcher, key, timestamp);
        out.println("signed: " + key.certificate().getSubjectX500Principal().getName());
        signed.timestamp().ifPresent(t -> out.println("timestamp: " + t));
        return signed.image();
    }
}
