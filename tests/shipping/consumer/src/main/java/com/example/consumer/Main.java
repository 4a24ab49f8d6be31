package com.example.consumer;

import org.veltrix.client.LauncherClient;

/** An application's main as the launcher starts it: token and port last. */
public final class Main {
    private Main() {
    }

    public static void main(String[] args) throws Exception {
        try (LauncherClient launcher = LauncherClient.connect(args)) {
            launcher.keepAlive();
            System.out.println("consumer: keepAlive answered");
        }
    }
}
