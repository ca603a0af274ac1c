#pragma once
// The host program's own failures, each with a message that is shown to the user as it is.

#include <stdexcept>
#include <string>


namespace om::server {

// A built-in function rejected one of its arguments; the script evaluator adds the
// position of that argument. The argument is a parameter by name, or, for a function
// taking any number of values, the one at a position of the call.
class ParameterError : public std::runtime_error {
public:
    ParameterError(std::string parameter, const std::string& message)
        : std::runtime_error(message), parameter_(std::move(parameter))
    {
    }
    // position: the argument's index among the call's positional arguments, from 0.
    static ParameterError atPosition(int position, const std::string& message)
    {
        ParameterError e("", message);
        e.position_ = position;
        return e;
    }
    const std::string& parameter() const { return parameter_; } // empty for one at a position
    int position() const { return position_; }                  // -1 for one by name

private:
    std::string parameter_;
    int position_ = -1;
};

// A script that cannot be read or evaluated; the message carries file, line and column.
class ScriptError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A frame could not be produced; the message names the script call that failed.
class FrameError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A clip read from a pipe has no frame this far: the stream ended before it.
class EndOfStream : public std::runtime_error {
public:
    explicit EndOfStream(int frames)
        : std::runtime_error("the stream ended after " + std::to_string(frames) + " frames"), frames_(frames)
    {
    }
    int frames() const { return frames_; }

private:
    int frames_;
};

// "where: function: message", without repeating the function when the message already
// starts with its name (filters and built-ins usually name themselves).
inline std::string atCallSite(const std::string& where, const std::string& function, const std::string& message)
{
    const bool named = message.compare(0, function.size(), function) == 0 &&
                       (message.size() == function.size() || message[function.size()] == ':' ||
                        message[function.size()] == ' ');
    return where + ": " + (named ? message : function + ": " + message);
}

} // namespace om::server
