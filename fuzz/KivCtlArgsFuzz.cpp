// Fuzz target: kivctl's word and number arguments. The input is split at
// newlines into arguments; its first byte picks a command that reads only
// its arguments (disasm, frame, asm) or its standard input (decode, fed the
// rest of the input). Arguments that would name files to write or read
// beyond the given definition file are dropped, so a run touches nothing.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "cli/KivCtl.h"

#ifndef KIV_DATA_DIR
#define KIV_DATA_DIR "data"
#endif

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    static const char* const kCommands[] = {"disasm", "frame", "asm", "decode"};
    const std::string cmd = kCommands[data[0] % 4];
    const std::string rest(reinterpret_cast<const char*>(data + 1), size - 1);
    kiv::cli::Args args{cmd};
    if (cmd == "asm") args.insert(args.end(), {"--def", KIV_DATA_DIR "/CasmDef.def"});
    std::string stdinText;
    if (cmd == "decode") {
        stdinText = rest;
    } else {
        std::istringstream words(rest);
        for (std::string a; std::getline(words, a);) {
            if (a == "-o" || a == "--file" || a == "--def" || a.find('/') != std::string::npos ||
                a.find('.') != std::string::npos)
                continue;
            args.push_back(a);
        }
    }
    std::istringstream in(stdinText);
    std::ostringstream out, err;
    const int status = kiv::cli::kivctlMain(args, in, out, err);
    if (status < 0 || status > 2) __builtin_trap();
    // Every refusal says why.
    if (status != 0 && err.str().empty()) __builtin_trap();
    return 0;
}
