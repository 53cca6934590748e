# bash completion for vekpage

_vekpage_options='-l --layout --tab-size -n --line-numbers --mark-cut --highlight=
  --changes= --no-revision --guide --color --header-case --list-languages -o --output -P --printer --paper --duplex -y --yes
  --pages --toc --index --exclude --include --changed= --all-files --ctrl-z -v --verbose -q --quiet --jobs
  --form-text --window --preview --no-config -h --help -V --version'

_vekpage() {
  local cur=${COMP_WORDS[COMP_CWORD]} prev="" attached=0
  ((COMP_CWORD > 0)) && prev=${COMP_WORDS[COMP_CWORD - 1]}
  # bash splits "--name=value" at the "=": "--name" "=" "value".
  if [[ $cur == "=" ]]; then
    cur=""
    attached=1
  elif [[ $prev == "=" ]] && ((COMP_CWORD > 1)); then
    prev=${COMP_WORDS[COMP_CWORD - 2]}
    attached=1
  fi
  # --highlight takes its language only after "=".
  [[ $prev == --highlight && $attached == 0 ]] && prev=""
  [[ ($prev == --changes || $prev == --changed) && $attached == 0 ]] && prev=""

  local IFS=$'\n'
  case $prev in
    -l | --layout)
      COMPREPLY=($(compgen -W $'1\n2\n3' -- "$cur"))
      return
      ;;
    --duplex)
      COMPREPLY=($(compgen -W $'manual\nauto\noff' -- "$cur"))
      return
      ;;
    --ctrl-z)
      COMPREPLY=($(compgen -W $'end\nshow' -- "$cur"))
      return
      ;;
    --paper)
      COMPREPLY=($(compgen -W $'a4\nletter' -- "$cur"))
      return
      ;;
    --header-case)
      COMPREPLY=($(compgen -W $'keep\nlower' -- "$cur"))
      return
      ;;
    --tab-size)
      COMPREPLY=($(compgen -W "$(seq 1 16)" -- "$cur"))
      return
      ;;
    -P | --printer)
      COMPREPLY=($(compgen -W "$(lpstat -e 2>/dev/null)" -- "$cur"))
      return
      ;;
    --changes | --changed)
      # The repository's branches and tags.
      COMPREPLY=($(compgen -W "HEAD"$'\n'"$(git for-each-ref --format='%(refname:short)' 2>/dev/null)" -- "$cur"))
      return
      ;;
    --highlight)
      # The names of --list-languages' third column.
      COMPREPLY=($(compgen -W "$(vekpage --list-languages 2>/dev/null |
        awk -F '  +' 'NR > 1 { n = split($3, a, " "); for (i = 1; i <= n; i++) print a[i] }')" -- "$cur"))
      return
      ;;
    --pages | --exclude | --include | --jobs)
      COMPREPLY=()
      return
      ;;
    -o | --output | --form-text)
      compopt -o filenames 2>/dev/null
      COMPREPLY=($(compgen -f -- "$cur"))
      return
      ;;
  esac

  if [[ $cur == -* ]]; then
    IFS=$' \t\n'
    COMPREPLY=($(compgen -W "$_vekpage_options" -- "$cur"))
    [[ ${COMPREPLY[0]} == *= ]] && compopt -o nospace 2>/dev/null
    return
  fi
  compopt -o filenames 2>/dev/null
  COMPREPLY=($(compgen -f -- "$cur"))
}

complete -F _vekpage vekpage
