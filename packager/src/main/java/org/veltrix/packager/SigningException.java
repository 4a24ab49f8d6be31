package org.veltrix.packager;

/** Why the launcher cannot be signed (a key that cannot sign, a timestamp that failed), in one line. */
public final class SigningException extends Exception {
    private static final long serialVersionUID = 1L;

    SigningException(String message) {
        super(message);
    }
}
