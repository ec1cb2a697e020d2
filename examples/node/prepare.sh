#!/usr/bin/env bash
# Lays out what a node has besides its configuration: the letter directory.
set -euo pipefail
mkdir -p fido/netmail
