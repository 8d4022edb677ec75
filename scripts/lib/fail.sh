# SPDX-FileCopyrightText: 2026 The Pellucor authors
# SPDX-License-Identifier: MIT
# shellcheck shell=bash
# Sourced by the scripts, not run.

# fail MESSAGE...: says on standard error that the calling script failed, and why, and exits 1.
fail() {
  echo "${0##*/}: FAILED: $*" >&2
  exit 1
}
