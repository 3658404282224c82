// Variables of the environment set for one scope (null unsets them); the old
// value comes back afterwards. SDL reads its own copy of the environment, so
// setenv() would not reach SDL's code; the C library and the libraries on it
// (locales, Tesseract) read the process's own.
#pragma once

#include <SDL3/SDL.h>

#include <cstdlib>
#include <string>

// SDL's copy of the environment.
struct SdlEnvironment {
    static const char *get(const char *name) {
        return SDL_GetEnvironmentVariable(SDL_GetEnvironment(), name);
    }
    static void set(const char *name, const char *value) {
        SDL_SetEnvironmentVariable(SDL_GetEnvironment(), name, value, true);
    }
    static void unset(const char *name) { SDL_UnsetEnvironmentVariable(SDL_GetEnvironment(), name); }
};

// The process's own environment.
struct ProcessEnvironment {
    static const char *get(const char *name) { return std::getenv(name); }
    static void set(const char *name, const char *value) { setenv(name, value, 1); }
    static void unset(const char *name) { unsetenv(name); }
};

template <typename Environment>
class ScopedEnvironmentVariable {
  public:
    ScopedEnvironmentVariable(const char *name, const char *value) : name_(name) {
        const char *old = Environment::get(name);
        had_ = old != nullptr;
        if (had_) old_ = old;
        put(value);
    }
    ~ScopedEnvironmentVariable() { put(had_ ? old_.c_str() : nullptr); }
    ScopedEnvironmentVariable(const ScopedEnvironmentVariable &) = delete;
    ScopedEnvironmentVariable &operator=(const ScopedEnvironmentVariable &) = delete;

  private:
    void put(const char *value) const {
        if (value != nullptr)
            Environment::set(name_, value);
        else
            Environment::unset(name_);
    }

    const char *name_;
    std::string old_;
    bool had_ = false;
};

using ScopedVariable = ScopedEnvironmentVariable<SdlEnvironment>;
using ScopedProcessVariable = ScopedEnvironmentVariable<ProcessEnvironment>;
