#!/usr/bin/env bash
# The seeds of a fuzz target: the repository's own files of its format (the
# table below) and its folders under fuzz/seeds/, as paths from the
# checkout's root.
#
#   fuzz/seeds.sh <name>                prints them, one a line
#   fuzz/seeds.sh <name> <program>...   runs the program with them as its
#                                       last arguments, from the root
set -euo pipefail
cd "$(dirname "$0")/.."
name=${1:?usage: fuzz/seeds.sh <name> [program...]}
name=${name%_fuzz}
shift

# The repository's files of a target's format.
seed_files() {
  case "$1" in
    car_tyre) echo libs/vaska/tyres/tests/data/*.ini data/sample/Car.INI ;;
    ase_cut) echo pandel/modeltools/tests/data/*.ase ;;
    cg_source) echo data/renderer/*/*.cg ;;
    curve) echo libs/vendax/core/tests/data/*.crv curve_editor/tests/data/*.crv ;;
    curve_import) echo curve_editor/tests/data/* ;;
    dof | model_optimize) echo data/models/*.dof libs/kzm/model/tests/data/*.dof ;;
    ptirfile) echo data/cars/*/tyres/*.tir ;;
    qfile_string) echo data/sample/* ;;
    qinfo) echo data/sample/*.ini data/sample/*.INI libs/vaska/tyres/tests/data/*.ini \
      libs/vendax/core/tests/data/*.crv ;;
    qnmessage | sendrik) echo utils/sendrik/tests/data/* ;;
  esac
}

# Seed folders under fuzz/seeds/ a target shares with others.
seed_dirs() {
  case "$1" in
    ase_merge) echo ase_merge ase ;;
    ase_cut) echo ase ase_merge ;;
    engine_lines) echo engine_lines netsession ;;
    qnmessage) echo sendrik ;;
    script_compiler | script_tokenizer) echo script ;;
    *) echo "$1" ;;
  esac
}

seeds=()
for f in $(seed_files "$name"); do
  if [ -f "$f" ]; then seeds+=("$f"); fi
done
for d in $(seed_dirs "$name"); do
  if [ -d "fuzz/seeds/$d" ]; then seeds+=("fuzz/seeds/$d"); fi
done
if [ $# -eq 0 ]; then
  if [ ${#seeds[@]} -gt 0 ]; then printf '%s\n' "${seeds[@]}"; fi
  exit 0
fi
exec "$@" "${seeds[@]}"
