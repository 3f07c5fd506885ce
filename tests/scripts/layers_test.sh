#!/usr/bin/env bash
# The layers point one way: no source of the project includes a header of a
# layer above its own. The order, bottom up, is the README's layout table:
# math, the contact records (contact), physics, collision, cases, platform,
# render, app, the picture of a pair (view), lab, inspect, and the Python
# module on top. The contender
# interface, contender.h, includes nothing of the project: it stands below
# them all, with math.
#   layers_test.sh SOURCE_DIR
set -uo pipefail
src=$1/src/boxbed

# rank PATH (relative to src/boxbed): the layer's place in the order.
rank() {
  case "$1" in
    math/* | contender.h) echo 0 ;;
    contact/*) echo 1 ;;
    physics/*) echo 2 ;;
    collision/*) echo 3 ;;
    cases/*) echo 4 ;;
    platform/*) echo 5 ;;
    render/*) echo 6 ;;
    app/*) echo 7 ;;
    view/*) echo 8 ;;
    lab/*) echo 9 ;;
    inspect/*) echo 10 ;;
    python/*) echo 11 ;;
    *) echo 99 ;;
  esac
}

fails=0
checked=0
while IFS= read -r file; do
  rel=${file#"$src"/}
  own=$(rank "$rel")
  [ "$own" = 99 ] && { echo "FAIL: $rel is in no layer"; fails=$((fails + 1)); continue; }
  while IFS= read -r inc; do
    checked=$((checked + 1))
    used=$(rank "$inc")
    if [ "$used" -gt "$own" ]; then
      echo "FAIL: $rel includes boxbed/$inc, a layer above its own"
      fails=$((fails + 1))
    fi
    # The picture of a pair is drawn where there is no window (the lab, the
    # Python module): nothing of the platform, the renderer or the program.
    case "$rel:$inc" in
      view/*:platform/* | view/*:render/* | view/*:app/*)
        echo "FAIL: $rel includes boxbed/$inc; the view stands on the core and the case lines alone"
        fails=$((fails + 1)) ;;
    esac
  done < <(sed -n 's@^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"]boxbed/\([^">]*\)[">].*@\1@p' "$file")
done < <(find "$src" -name '*.hpp' -o -name '*.cpp' -o -name '*.inc')

[ "$fails" -eq 0 ] && echo "every one of $checked include lines points down the layers"
exit $((fails > 0))
