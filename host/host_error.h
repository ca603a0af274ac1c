#pragma once
// The exception a host's ThrowError raises: a script call fails with its message.

#include <stdexcept>
#include <string>

class HostError : public std::runtime_error {
public:
    explicit HostError(const std::string& message) : std::runtime_error(message) {}
};
