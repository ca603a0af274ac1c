#pragma once
// The exception both sides declare on their own, as a host and a plugin each declare the
// host's error class: matched by name across the two runtimes.

struct ProbeError {
    const char* msg;
};

// What the host hands the plugin: a function that throws, and a count the plugin's
// destructors bump while the throw unwinds through them.
struct ProbeHost {
    void (*throwError)(const char* msg);
    int* cleanups;
};
