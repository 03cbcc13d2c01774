#!/usr/bin/env bash
# Makes the bundled example: a short spoken phrase, as a 16-bit mono WAV.
set -euo pipefail
cd "$(dirname "$0")/.."
command -v espeak-ng >/dev/null || { echo "espeak-ng is needed (apt-get install espeak-ng)" >&2; exit 1; }
espeak-ng -v en -s 150 -w examples/hello.wav "Hello from the Tonalis toolkit."
echo "wrote examples/hello.wav"
