#!/usr/bin/env bash
# scripts/check-style.sh in a temporary git repository holding the tree's
# style files: a commit whose changed lines are well formatted and well named
# passes; each bad line (format, a type, a function, a member, a constant)
# fails and is named; a bad line from before the base is not looked at; a
# base equal to HEAD passes with nothing to check; a base the clone lacks
# fails with its own message.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../../.." && pwd)
repo=$(mktemp -d)
trap 'rm -rf "$repo"' EXIT

mkdir -p "$repo/scripts" "$repo/.ci" "$repo/src"
cp "$root/scripts/check-style.sh" "$root/scripts/check-names.py" "$repo/scripts/"
cp "$root/.clang-format" "$repo/"
cp "$root/.ci/naming-allow.txt" "$repo/.ci/"
cd "$repo"
git init -q
git config user.email style@test
git config user.name style
# An old line that breaks both rules: before the base, so never looked at.
printf 'int  old_helper( int v ){return v;}\n' >src/old.cpp
git add -A
git commit -qm base
git rev-parse HEAD >.ci/style-base
git add -A
git commit -qm "the base recorded"

fails=0
# Runs the check on the base plus one file; want is "pass" or text the
# failure must print.
check() {
  local name=$1 want=$2 text=$3 out rc=0
  printf "%s" "$text" >src/new.h
  git add src/new.h
  out=$(bash scripts/check-style.sh 2>&1) || rc=$?
  if [ "$want" = pass ]; then
    [ "$rc" = 0 ] || { printf '%s: failed:\n%s\n' "$name" "$out"; fails=$((fails + 1)); }
  elif [ "$rc" = 0 ] || ! grep -qF -- "$want" <<<"$out"; then
    printf '%s: rc %s, wanted "%s" in:\n%s\n' "$name" "$rc" "$want" "$out"
    fails=$((fails + 1))
  fi
}
good='#pragma once

// A good file: its names and format as the tree wants them.
constexpr int MAX_CARS = 4;

class RGood {
public:
  int CountCars() const { return cars_; }
  int level = 0;

private:
  static int shared;
  int cars_ = 0;
};

int AddOne(int value);
void vkGivenName(); // a name the system was given
'
check "good lines" pass "$good"
check "format" "not formatted as .clang-format says" "${good}int  AddTwo( int value );
"
check "type" "type 'bad_type' is not PascalCase" "${good}struct bad_type {};
"
check "function" "function 'addThree' is not PascalCase" "${good}int addThree(int value);
"
check "member" "member 'count' of a class has no trailing underscore" "${good}class RBad {
  int count = 0;
};
"
check "constant" "constant 'maxLaps' is not UPPER_CASE" "${good}constexpr int maxLaps = 3;
"

# Nothing changed since the base: nothing to check.
git rm -qf src/new.h
out=$(bash scripts/check-style.sh 2>&1) || { printf 'base at HEAD failed:\n%s\n' "$out"; fails=$((fails + 1)); }
grep -qF "no C++ line changed" <<<"$out" || { printf 'base at HEAD said:\n%s\n' "$out"; fails=$((fails + 1)); }

# A base this clone does not have (a shallow clone): a clear failure.
git rev-parse HEAD >/dev/null
echo 0123456789abcdef0123456789abcdef01234567 >.ci/style-base
rc=0
out=$(bash scripts/check-style.sh 2>&1) || rc=$?
if [ "$rc" = 0 ] || ! grep -qF "is not in this clone" <<<"$out"; then
  printf 'a missing base: rc %s:\n%s\n' "$rc" "$out"
  fails=$((fails + 1))
fi

[ "$fails" = 0 ] || exit 1
echo "the style check fails on each bad changed line and passes on good ones"
