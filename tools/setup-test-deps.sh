#!/usr/bin/env bash
# Installs the build and test tools that a fresh machine may lack: the
# compiler and CMake, GoogleTest, ncurses' terminfo library, tmux and the
# locale sources (terminal tests), and the makers and decoders of real
# attachments: sharutils, uudeview (UUENCODE and yEnc), mpack, Python with its
# yEnc modules and the email test suite's sample messages; zlib (crc32).
set -euo pipefail
need=()
command -v cmake >/dev/null || need+=(cmake)
command -v g++ >/dev/null || need+=(g++)
command -v ninja >/dev/null || need+=(ninja-build)
[ -e /usr/include/gtest/gtest.h ] || need+=(libgtest-dev)
command -v tmux >/dev/null || need+=(tmux)
command -v uuencode >/dev/null || need+=(sharutils)
command -v python3 >/dev/null || need+=(python3)
command -v uudeview >/dev/null || need+=(uudeview)
command -v mpack >/dev/null || need+=(mpack)
/usr/bin/python3 -c 'import yenc' 2>/dev/null || need+=(python3-yenc)
/usr/bin/python3 -c 'import sabyenc3' 2>/dev/null || need+=(python3-sabyenc)
ls /usr/lib/python3*/test/test_email/data/msg_01.txt >/dev/null 2>&1 || need+=("libpython$(/usr/bin/python3 -c 'import sys; print("%d.%d" % sys.version_info[:2])')-testsuite")
[ -e /usr/include/zlib.h ] || need+=(zlib1g-dev)
command -v script >/dev/null || need+=(util-linux)
command -v clang++ >/dev/null || need+=(clang)
# The terminal's capabilities (terminfo), and locale sources for the terminal
# tests in a Latin-1 locale.
[ -e /usr/include/term.h ] || need+=(libncurses-dev)
[ -d /usr/share/i18n/charmaps ] && command -v localedef >/dev/null || need+=(locales)
if [ ${#need[@]} -gt 0 ]; then
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO=sudo
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq "${need[@]}"
fi
# The fuzzers need clang's libFuzzer runtime.
probe=$(mktemp -d)
printf 'extern "C" int LLVMFuzzerTestOneInput(const char*, unsigned long) { return 0; }\n' > "$probe/f.cc"
if ! clang++ -fsanitize=fuzzer "$probe/f.cc" -o "$probe/f" >/dev/null 2>&1; then
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO=sudo
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq libclang-rt-dev || \
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq "libclang-rt-$(clang++ --version | sed -n 's/.*version \([0-9]*\).*/\1/p')-dev"
fi
rm -rf "$probe"
