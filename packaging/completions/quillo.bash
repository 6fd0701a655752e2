# bash completion for quillo(1)

_quillo()
{
    local cur=${COMP_WORDS[COMP_CWORD]}
    # Quillo takes one option; offer them only in the first place.
    if ((COMP_CWORD == 1)); then
        local options="--toggle --snapshot --laser --pointer --clear --undo --settings --quit --help --version"
        mapfile -t COMPREPLY < <(compgen -W "$options" -- "$cur")
    fi
} &&
    complete -F _quillo quillo
