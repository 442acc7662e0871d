/*
 * Opens the module library and answers lookups of its exported symbols and resources. On Windows
 * each method calls the platform loader directly. Elsewhere, Open reads the file's first two bytes
 * and either hands an MZ file to EmulatedModule or dlopens it, and every later call branches on
 * whether emulated_ is set. Resources of a dlopened library come from the file itself, parsed on
 * the first lookup and kept in file_resources_. ProgramFolder finds the folder of the running
 * executable on either platform.
 */
#include "host/library/loader.h"

#include "host/library/resource_file.h"

#if !defined(_WIN32)
#include <fstream>

#include "host/library/emulated/emulated_module.h"
#include "host/library/pe_image.h"
#endif

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#include <unistd.h>

#include <climits>
#endif

namespace drennomar::host {

ModuleLibrary::ModuleLibrary(void* handle, std::string path)
    : handle_(handle), path_(std::move(path)) {}

#if defined(_WIN32)

std::unique_ptr<ModuleLibrary> ModuleLibrary::Open(const std::string& path, std::string* error) {
    HMODULE module = LoadLibraryA(path.c_str());
    if (module == nullptr) {
        if (error != nullptr) {
            *error = "cannot load the library (error " + std::to_string(GetLastError()) + ")";
        }
        return nullptr;
    }
    return std::unique_ptr<ModuleLibrary>(new ModuleLibrary(module, path));
}

ModuleLibrary::~ModuleLibrary() { FreeLibrary(static_cast<HMODULE>(handle_)); }

void* ModuleLibrary::Symbol(const char* name) const {
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(handle_), name));
}

std::span<const std::uint8_t> ModuleLibrary::ResourceBytes(std::uint16_t type, std::uint16_t id,
                                                           std::uint16_t language) const {
    // A loaded resource stays mapped with the library; there is nothing to
    // free, and the bytes are the ones the resource script put there.
    auto module   = static_cast<HMODULE>(handle_);
    HRSRC found   = FindResourceExW(module, MAKEINTRESOURCEW(type), MAKEINTRESOURCEW(id), language);
    // Each step runs only if the one before succeeded, so a failure at any stage ends in the empty
    // span below.
    HGLOBAL block = found != nullptr ? LoadResource(module, found) : nullptr;
    const void* bytes = block != nullptr ? LockResource(block) : nullptr;
    if (bytes == nullptr) return {};
    return {static_cast<const std::uint8_t*>(bytes), std::size_t(SizeofResource(module, found))};
}

std::string ProgramFolder() {
    char path[MAX_PATH];
    DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
    // A result equal to MAX_PATH means the name was cut short, so it counts as a failure rather
    // than giving a truncated folder.
    if (n == 0 || n >= MAX_PATH) return "";
    std::string s(path, n);
    auto cut = s.find_last_of("\\/");
    // Keeping cut + 1 leaves the trailing separator: C:\App\run.exe gives C:\App\.
    return cut == std::string::npos ? "" : s.substr(0, cut + 1);
}

#else

std::unique_ptr<ModuleLibrary> ModuleLibrary::Open(const std::string& path, std::string* error) {
    // magic stays zeroed when the file is missing or shorter than two bytes, so LooksLikePe
    // rejects it and the path goes on to dlopen, whose message then reports the failure.
    std::uint8_t magic[2] = {0, 0};
    std::ifstream(path, std::ios::binary).read(reinterpret_cast<char*>(magic), 2);
    if (LooksLikePe(magic)) {
        std::string why;
        auto emulated = EmulatedModule::Load(path, &why);
        if (emulated == nullptr) {
            if (error != nullptr) *error = why;
            return nullptr;
        }
        // For an emulated library, handle_ is the EmulatedModule itself, so Handle() passes that
        // pointer to the install routines. Ownership moves to emulated_ on the next line.
        auto library = std::unique_ptr<ModuleLibrary>(new ModuleLibrary(emulated.get(), path));
        library->emulated_ = std::move(emulated);
        return library;
    }
    // A name without a slash would send dlopen searching the library path;
    // the panel means the file it was given.
    std::string file = path.find('/') == std::string::npos ? "./" + path : path;
    // RTLD_NOW resolves every symbol during the load, so an unresolved dependency fails here with
    // dlerror's message rather than later at a call.
    void* handle     = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        if (error != nullptr) {
            const char* why = dlerror();
            *error          = why != nullptr ? why : "cannot load the library";
        }
        return nullptr;
    }
    return std::unique_ptr<ModuleLibrary>(new ModuleLibrary(handle, path));
}

ModuleLibrary::~ModuleLibrary() {
    // An emulated library's handle_ is not a dlopen handle. It is freed when emulated_ is
    // destroyed.
    if (emulated_ == nullptr) dlclose(handle_);
}

void* ModuleLibrary::Symbol(const char* name) const {
    return emulated_ != nullptr ? emulated_->Symbol(name) : dlsym(handle_, name);
}

std::span<const std::uint8_t> ModuleLibrary::ResourceBytes(std::uint16_t type, std::uint16_t id,
                                                           std::uint16_t language) const {
    if (emulated_ != nullptr) return emulated_->ResourceBytes(type, id, language);
    // dlopen does not look at resources; the library file carries them as a
    // compiled resource image in a section of its own.
    if (file_resources_ == nullptr) {
        // Built once and kept for the object's life, so spans returned earlier stay valid. mutable
        // lets this const lookup fill the cache. If reading the file throws, the member stays null
        // and the next call tries again.
        file_resources_ = std::make_unique<ResourceFile>(ResourceFile::FromLibraryFile(path_));
    }
    const Resource* found = file_resources_->Find(type, id, language);
    if (found == nullptr) return {};
    return found->data;
}

std::string ProgramFolder() {
    char path[PATH_MAX];
    // readlink writes no terminating nul, so the string is built from the n bytes it reports.
    ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0) return "";
    std::string s(path, static_cast<size_t>(n));
    auto cut = s.rfind('/');
    return cut == std::string::npos ? "" : s.substr(0, cut + 1);
}

#endif

}  // namespace drennomar::host
