# bash completion for morvane-render: its options, the operations after --step, the names
# --colour, --relief, --view, --format and --input-format take, and files by the extensions it reads (the
# input) or writes (-o, --write-dat). Installed as share/bash-completion/completions/morvane-render.

# The options, as --help lists them.
_morvane_render_options="--input-format --band --unpack --light --max-grid --step --reset --relief
--view --exaggeration -o --format --size --colour --colour-bar --write-dat --demo --animate --delay -h --help
--quiet --version"
_morvane_render_operations="TranslationX TranslationY TranslationZ RotateObserverAzimuth
RotateObserverElevation RotateLightAzimuth RotateLightElevation Zoom"
# The inputs: surface data files, matrix text, CSV, XYZ, the rasters GDAL reads for the tool, and
# a raster packed in gzip or zip for --unpack.
_morvane_render_inputs="dat txt csv xyz tif tiff asc grd img dem hgt bt isg gz zip"
_morvane_render_outputs="png svg gif webp html dat"

# The files that start with $1 and end in one of the extensions $2 (in any case), and the folders.
_morvane_render_files() {
  local cur=$1 extensions=$2 candidate lower extension IFS=$'\n'
  compopt -o filenames 2>/dev/null
  for candidate in $(compgen -f -- "$cur"); do
    if [[ -d $candidate ]]; then
      COMPREPLY+=("$candidate")
      continue
    fi
    lower=${candidate,,}
    for extension in ${extensions//[[:space:]]/$'\n'}; do
      if [[ $lower == *."$extension" ]]; then
        COMPREPLY+=("$candidate")
        break
      fi
    done
  done
}

_morvane_render() {
  local cur=${COMP_WORDS[COMP_CWORD]} prev=
  ((COMP_CWORD > 0)) && prev=${COMP_WORDS[COMP_CWORD - 1]}
  # "--step=Zo" comes as "--step" "=" "Zo": the option is the word before the "=".
  if [[ $cur == = ]]; then
    cur=
  elif [[ $prev == = ]] && ((COMP_CWORD > 1)); then
    prev=${COMP_WORDS[COMP_CWORD - 2]}
  fi
  COMPREPLY=()
  local word after_dashes=no
  for word in "${COMP_WORDS[@]:1:COMP_CWORD-1}"; do
    [[ $word == -- ]] && after_dashes=yes
  done
  if [[ $after_dashes == yes ]]; then
    _morvane_render_files "$cur" "$_morvane_render_inputs"
    return 0
  fi
  case $prev in
    --step)
      compopt -o nospace 2>/dev/null
      mapfile -t COMPREPLY < <(compgen -W "$_morvane_render_operations" -S = -- "$cur")
      return 0
      ;;
    --colour) mapfile -t COMPREPLY < <(compgen -W "green terrain viridis grey" -- "$cur"); return 0 ;;
    --relief) mapfile -t COMPREPLY < <(compgen -W "fit true as-read" -- "$cur"); return 0 ;;
    --view) mapfile -t COMPREPLY < <(compgen -W "first viewer" -- "$cur"); return 0 ;;
    --format) mapfile -t COMPREPLY < <(compgen -W "$_morvane_render_outputs" -- "$cur"); return 0 ;;
    --input-format)
      mapfile -t COMPREPLY < <(compgen -W "auto dat text csv xyz raster" -- "$cur")
      return 0
      ;;
    -o)
      _morvane_render_files "$cur" "$_morvane_render_outputs"
      return 0
      ;;
    --write-dat)
      _morvane_render_files "$cur" dat
      return 0
      ;;
    # A number, a light or a grid's sides: nothing to offer.
    --band | --light | --max-grid | --exaggeration | --size | --delay) return 0 ;;
  esac
  if [[ $cur == -* ]]; then
    mapfile -t COMPREPLY < <(compgen -W "$_morvane_render_options --" -- "$cur")
  else
    _morvane_render_files "$cur" "$_morvane_render_inputs"
  fi
  return 0
}

complete -F _morvane_render morvane-render
