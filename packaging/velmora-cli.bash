# bash completion for velmora-cli                                  -*- shell-script -*-
# Commands, each command's own options, files for the options that take one, and for show, stats
# and path the port WWNs of this host's adapters as the kernel names them (read from sysfs: no
# discovery pass runs). The options are those of velmora-cli's own table; a test holds the two
# together.

_velmora_cli_port_wwns()
{
    local root=${KAVO_SYSFS_ROOT:-/sys} name
    for name in "$root"/class/fc_host/host*/port_name; do
        [[ -r $name ]] && head -c 64 -- "$name" 2>/dev/null
        echo
    done
}

# The options the command takes; before a command, those that go with every command.
_velmora_cli_options()
{
    case $1 in
        tree | show) echo "--by-fabric --local-only -j --json --timeout --topology --verbose" ;;
        list) echo "--local-only -j --json --timeout --topology --verbose" ;;
        metrics) echo "--local-only --fabric --timeout --topology --verbose --output" ;;
        serve) echo "--local-only --fabric --topology --verbose --listen --interval --web-config" ;;
        stats) echo "-j --json --topology --verbose --interval --count" ;;
        path) echo "--timeout --topology --verbose --state" ;;
        events) echo "-j --json --topology --verbose" ;;
        *) echo "--topology --verbose -v --version" ;;
    esac
    echo "-h --help"
}

_velmora_cli()
{
    local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD-1]}
    local commands="tree show list metrics serve stats path events"

    case $prev in
        --topology | --output | --web-config)
            local IFS=$'\n'
            COMPREPLY=($(compgen -f -- "$cur"))
            compopt -o filenames 2>/dev/null
            return
            ;;
        --state)
            COMPREPLY=($(compgen -W "marginal online" -- "$cur"))
            return
            ;;
        --timeout | --listen | --interval | --count)
            return
            ;;
    esac

    # The command is the first word that is neither an option nor an option's value.
    local i word command="" arguments=0
    for ((i = 1; i < COMP_CWORD; i++)); do
        word=${COMP_WORDS[i]}
        case $word in
            --topology | --output | --web-config | --timeout | --listen | --interval | --count | --state) ((i++)) ;;
            -*) ;;
            *) if [[ -z $command ]]; then command=$word; else ((arguments++)); fi ;;
        esac
    done

    if [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W "$(_velmora_cli_options "$command")" -- "$cur"))
    elif [[ -z $command ]]; then
        COMPREPLY=($(compgen -W "$commands" -- "$cur"))
    elif [[ ($command == show || $command == stats || $command == path) && $arguments -eq 0 ]]; then
        COMPREPLY=($(compgen -W "$(_velmora_cli_port_wwns)" -- "$cur"))
    fi
}

complete -F _velmora_cli velmora-cli
