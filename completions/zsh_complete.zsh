# Completes one command line in an interactive zsh on a pseudo-terminal, as a
# user pressing Tab would, and prints what the terminal showed: usage
#   zsh -f zsh_complete.zsh COMPLETIONS_DIR LINE
zmodload zsh/zpty
dir=$1
line=$2
zpty shell "TERM=xterm zsh -f -i"
zpty -w shell "PS1='> '; fpath=($dir \$fpath); autoload -Uz compinit; compinit -u -D;" \
  "zstyle ':completion:*' list-prompt ''; unsetopt beep; print RE''ADY"
zpty -r -m shell unused '*READY*'
zpty -n -w shell "$line"$'\t'
# The completion shows within a moment; then nothing more comes.
sleep 1
shown=""
while zpty -r -t shell chunk; do shown+=$chunk; done
zpty -d shell
print -r -- "$shown"
