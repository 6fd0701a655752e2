#!/usr/bin/env bash
# An install prefix with "%" in it, and one that is not UTF-8 (a Latin-1 folder name), still
# find their own bundle information: the version is the installed one, not "dev".
source "$QUILLO_E2E_LIB/common.sh"

e2e_init
e2e_use_installed_quillo
installed=$QUILLO_PREFIX

expected=$("$installed/bin/quillo" --version) || e2e_fail "--version failed: $expected"
[[ $expected != *dev* ]] || e2e_fail "the plain install reports $expected"

for name in '50%' $'caf\xe9 %u'; do
    prefix="$E2E_TMP/$name"
    mv "$installed" "$prefix"
    got=$("$prefix/bin/quillo" --version) || e2e_fail "--version under a moved prefix failed"
    [[ $got == "$expected" ]] || e2e_fail "under $(printf %q "$prefix") quillo reports '$got', expected '$expected'"
    e2e_log "$(printf %q "$name"): $got"
    installed=$prefix
done
e2e_log "PASS"
