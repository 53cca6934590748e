# fish completion for vekpage

function __vekpage_queues
    lpstat -e 2>/dev/null
end

# The names of --list-languages' third column, one per line.
function __vekpage_languages
    vekpage --list-languages 2>/dev/null | awk -F '  +' 'NR > 1 { n = split($3, a, " "); for (i = 1; i <= n; i++) print a[i] }'
end

complete -c vekpage -s l -l layout -x -a '1 2 3' -d 'Columns: 1 portrait, 2 or 3 landscape'
complete -c vekpage -l tab-size -x -a '(seq 1 16)' -d 'Tab stops every N columns'
complete -c vekpage -s n -l line-numbers -d 'Number the lines'
complete -c vekpage -l mark-cut -d 'Mark the lines cut at the column edge'
# No -r: the language comes only as --highlight=LANG.
complete -c vekpage -l highlight -f -a '(__vekpage_languages)' -d 'Syntax highlighting'
complete -c vekpage -l color -d 'Highlight in colour'
complete -c vekpage -l guide -d 'The function at the top of each column'
complete -c vekpage -l header-case -x -a 'keep lower' -d 'Letters of the path in the page header'
complete -c vekpage -l changes -f -a '(git for-each-ref --format="%(refname:short)" 2>/dev/null)' -d 'Mark the lines changed since a git revision'
complete -c vekpage -l no-revision -d 'Leave the last git commit out of the header'
complete -c vekpage -l list-languages -d 'List the languages of --highlight'
complete -c vekpage -s o -l output -r -F -d 'Write a PDF file (- for stdout)'
complete -c vekpage -s P -l printer -x -a '(__vekpage_queues)' -d 'Print on a CUPS queue'
complete -c vekpage -l paper -x -a 'a4 letter' -d 'Paper of the PDF file'
complete -c vekpage -l duplex -x -a 'manual auto off' -d 'How the sides are printed'
complete -c vekpage -l ctrl-z -x -a 'end show' -d 'What a Ctrl-Z in a file does'
complete -c vekpage -s y -l yes -d 'Answer OK to the second-side prompt'
complete -c vekpage -l pages -x -d 'Only these pages of each file'
complete -c vekpage -l toc -d 'A contents page before the files'
complete -c vekpage -l index -d 'An index of the definitions after the files'
complete -c vekpage -l exclude -x -d 'Leave out the files of a folder matching GLOB'
complete -c vekpage -l include -x -d 'Print only the files of a folder matching GLOB'
complete -c vekpage -l changed -f -a '(git for-each-ref --format="%(refname:short)" 2>/dev/null)' -d 'Only the files of a folder changed since a git revision'
complete -c vekpage -l all-files -d 'Every file of a folder, not only tracked ones'
complete -c vekpage -s v -l verbose -d 'Show the geometry and page counts'
complete -c vekpage -s q -l quiet -d 'Show nothing but errors'
complete -c vekpage -l jobs -x -d 'Threads that make the pages'
complete -c vekpage -l form-text -r -F -d 'Write the text of a binary form file'
complete -c vekpage -l window -d 'Open the window'
complete -c vekpage -l preview -d 'Show the pages in a window before printing'
complete -c vekpage -l no-config -d 'Ignore the options file'
complete -c vekpage -s h -l help -d 'Show the help'
complete -c vekpage -s V -l version -d 'Show the version'
