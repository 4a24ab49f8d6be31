package org.veltrix.client;

import java.io.IOException;

/**
 * A failure to talk to the launcher: the connection could not be made, was
 * closed, or the launcher's answer was missing, late or not the one expected.
 *
 * <p>A failure once the connection is made leaves it closed: after a time-out
 * or an unexpected answer the client can no longer tell which answer belongs
 * to which request, so it does not guess.
 */
public final class LauncherException extends IOException {
    private static final long serialVersionUID = 1L;

    /** What went wrong, for callers that react differently to each case. */
    public enum Reason {
        /** Nothing listens on the port: the launcher has ended or the port is wrong. */
        REFUSED,
        /**
         * The connection is gone once made: the launcher closed it, before or
         * during an answer, it was reset or aborted, or the client itself was
         * closed. Every socket failure of an established connection is this
         * reason, whatever the system's words for it. This is also how a wrong
         * token shows: the launcher closes the connection without a reply, so
         * the first request after it fails this way.
         */
        CLOSED,
        /** An answer carried a request id other than the one of the request. */
        WRONG_REQUEST_ID,
        /** No complete answer arrived within the client's time limit. */
        TIMEOUT,
        /** An answer that is not a response line of the expected form. */
        MALFORMED_RESPONSE,
        /**
         * Connecting failed otherwise than by a refusal or a time-out, or the
         * connection failed with an error that is not the socket's.
         */
        IO_ERROR
    }

    /** What went wrong (part of the serialized form). */
    private final Reason reason;

    /**
     * Makes an exception.
     *
     * @param reason what went wrong
     * @param message a text for people, naming what was expected and what happened
     * @param cause the underlying error, or {@code null}
     */
    LauncherException(Reason reason, String message, Throwable cause) {
        super(message, cause);
        this.reason = reason;
    }

    /**
     * Makes an exception without an underlying error.
     *
     * @param reason what went wrong
     * @param message a text for people, naming what was expected and what happened
     */
    LauncherException(Reason reason, String message) {
        this(reason, message, null);
    }

    /**
     * Tells what went wrong.
     *
     * @return the reason, never {@code null}
     */
    public Reason reason() {
        return reason;
    }
}
