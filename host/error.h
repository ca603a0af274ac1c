#pragma once
// What a host's ThrowError raises: one pointer to a message that the host keeps alive
// (in its string store) at least as long as the environment. No base class: hosts
// and plugins match it by this exact name in the global namespace.

class AvisynthError {
public:
    explicit AvisynthError(const char* message) : msg(message) {}
    const char* const msg;
};
