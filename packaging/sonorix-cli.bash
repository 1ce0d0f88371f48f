# bash completion for sonorix-cli: commands, their subcommands, options and
# option values; files everywhere else.

_sonorix_cli() {
    local cur prev words cword
    _init_completion || return

    local commands="render play dump convert sample synth devices midi options"
    if ((cword == 1)); then
        COMPREPLY=($(compgen -W "$commands" -- "$cur"))
        return
    fi

    local command=${words[1]} sub=${words[2]}
    case $prev in
        --format)
            if [[ $command == render ]]; then
                COMPREPLY=($(compgen -W "wav aiff maud raw flac" -- "$cur"))
            elif [[ $command == convert ]]; then
                COMPREPLY=($(compgen -W "srx mod xm it" -- "$cur"))
            else
                COMPREPLY=($(compgen -W "wav aiff maud 8svx raw-signed raw-unsigned" -- "$cur"))
            fi
            return ;;
        --rate)
            COMPREPLY=($(compgen -W "11025 22050 44100 48000 96000" -- "$cur"))
            return ;;
        --bits)
            if [[ $command == render ]]; then
                COMPREPLY=($(compgen -W "8 16 24 32f" -- "$cur"))
            else
                COMPREPLY=($(compgen -W "8 16" -- "$cur"))
            fi
            return ;;
        --interpolation)
            COMPREPLY=($(compgen -W "classic smooth sinc" -- "$cur"))
            return ;;
        --adpcm)
            COMPREPLY=($(compgen -W "1 2 3" -- "$cur"))
            return ;;
        --channels)
            COMPREPLY=($(compgen -W "left right both" -- "$cur"))
            return ;;
        -d | --stems)
            _filedir -d
            return ;;
        -j | --song | --block | --loops | --fade | --max-seconds | --speed | --seconds | \
            --port | --device | --range)
            return ;;
    esac

    local options=""
    case $command in
        render)
            options="--demo -o -d -j --stems --format --rate --bits --interpolation --song
                     --block --loops --fade --max-seconds --speed --force" ;;
        play) options="--demo --seconds" ;;
        dump) options="--new" ;;
        convert) options="--format --song-only --no-samples --compress --adpcm --force" ;;
        options) options="--defaults --check" ;;
        sample | synth | midi)
            if ((cword == 2)); then
                case $command in
                    sample) COMPREPLY=($(compgen -W "info convert edit record devices" -- "$cur")) ;;
                    synth) COMPREPLY=($(compgen -W "info convert" -- "$cur")) ;;
                    midi) COMPREPLY=($(compgen -W "ports send monitor patchnames" -- "$cur")) ;;
                esac
                return
            fi
            case $command:$sub in
                sample:convert) options="--format --force" ;;
                sample:edit)
                    options="--range --channels --format --force"
                    if ((cword == 5)) && [[ $cur != -* ]]; then
                        COMPREPLY=($(compgen -W "reverse invert sign-flip clear dc volume noise
                            echo compand filter timestretch change-pitch chord delete crop
                            remove-silence add-silence mix" -- "$cur"))
                        return
                    fi ;;
                sample:record) options="--seconds --rate --stereo --bits --device --format" ;;
                midi:send) options="--port" ;;
                midi:monitor) options="--port --seconds" ;;
            esac ;;
    esac

    if [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W "$options" -- "$cur"))
        return
    fi
    _filedir
}
complete -F _sonorix_cli sonorix-cli
