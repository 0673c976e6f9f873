<?xml version="1.0" encoding="UTF-8"?>
<!-- Turns the profiling report of a simulation run (<prefix>_prof.xml) into an HTML page: the
     model and run, the phase times, the global steps, one table per compiled function and per
     profiled equation block, and the plots that gnuplot made next to the report. -->
<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform">
  <xsl:output method="html" encoding="UTF-8" indent="yes"/>

  <!-- The terminal the full-size plots were drawn with; the thumbnails are always png. -->
  <xsl:param name="plotFormat" select="'svg'"/>

  <xsl:key name="variable" match="/simulation/variables/variable" use="@id"/>
  <xsl:key name="equation" match="/simulation/equations/equation" use="@id"/>

  <!-- The plots lie next to the page, so they are named by the file part of the prefix. -->
  <xsl:variable name="plotBase">
    <xsl:call-template name="fileName">
      <xsl:with-param name="path" select="/simulation/modelinfo/prefix"/>
    </xsl:call-template>
    <xsl:text>_prof.</xsl:text>
  </xsl:variable>

  <xsl:template name="fileName">
    <xsl:param name="path"/>
    <xsl:choose>
      <xsl:when test="contains($path, '/')">
        <xsl:call-template name="fileName">
          <xsl:with-param name="path" select="substring-after($path, '/')"/>
        </xsl:call-template>
      </xsl:when>
      <xsl:otherwise><xsl:value-of select="$path"/></xsl:otherwise>
    </xsl:choose>
  </xsl:template>

  <xsl:template match="/simulation">
    <html>
      <head>
        <title>Profiling of <xsl:value-of select="modelinfo/name"/></title>
        <style>
          body { font-family: sans-serif; margin: 2em; color: #222; }
          table { border-collapse: collapse; margin-bottom: 1em; }
          th, td { border: 1px solid #bbb; padding: 0.2em 0.6em; text-align: left; }
          th { background: #eee; }
          td.number { text-align: right; font-family: monospace; }
          img.plot { max-width: 640px; margin-right: 1em; }
          img.thumb { border: 1px solid #bbb; width: 80px; height: 60px; }
        </style>
      </head>
      <body>
        <h1>Profiling of <xsl:value-of select="modelinfo/name"/></h1>
        <xsl:apply-templates select="modelinfo"/>
        <xsl:call-template name="overview"/>
        <xsl:apply-templates select="functions/function"/>
        <xsl:apply-templates select="profileblocks/profileblock"/>
        <xsl:apply-templates select="profilingdataheader"/>
      </body>
    </html>
  </xsl:template>

  <xsl:template match="modelinfo">
    <h2>Model and run</h2>
    <table>
      <tr><th>Model</th><td><xsl:value-of select="name"/></td></tr>
      <tr><th>File prefix</th><td><xsl:value-of select="prefix"/></td></tr>
      <tr><th>Date</th><td><xsl:value-of select="date"/></td></tr>
      <tr><th>Method</th><td><xsl:value-of select="method"/></td></tr>
      <tr><th>Output format</th><td><xsl:value-of select="outputFormat"/></td></tr>
      <tr>
        <th>Result file</th>
        <td>
          <xsl:value-of select="outputFilename"/>
          <xsl:call-template name="size"><xsl:with-param name="bytes" select="outputFilesize"/></xsl:call-template>
        </td>
      </tr>
    </table>

    <h2>Phases</h2>
    <table>
      <tr><th>Phase</th><th>Time [s]</th></tr>
      <tr><td>Pre-initialization</td><td class="number"><xsl:value-of select="preinitTime"/></td></tr>
      <tr><td>Initialization</td><td class="number"><xsl:value-of select="initTime"/></td></tr>
      <tr><td>Event handling</td><td class="number"><xsl:value-of select="eventTime"/></td></tr>
      <tr><td>Result output</td><td class="number"><xsl:value-of select="outputTime"/></td></tr>
      <tr><td>Linearization</td><td class="number"><xsl:value-of select="linearizeTime"/></td></tr>
      <tr><td>Profiling overhead</td><td class="number"><xsl:value-of select="overheadTime"/></td></tr>
      <tr><th>Total</th><td class="number"><xsl:value-of select="totalTime"/></td></tr>
    </table>

    <h2>Global steps</h2>
    <table>
      <tr><th>Steps</th><td class="number"><xsl:value-of select="numStep"/></td></tr>
      <tr><th>Time of all steps [s]</th><td class="number"><xsl:value-of select="totalStepsTime"/></td></tr>
      <tr><th>Longest step [s]</th><td class="number"><xsl:value-of select="maxTime"/></td></tr>
      <tr>
        <th>Mean step [s]</th>
        <td class="number">
          <xsl:if test="numStep &gt; 0">
            <xsl:value-of select="format-number(totalStepsTime div numStep, '0.000000000')"/>
          </xsl:if>
        </td>
      </tr>
    </table>
    <xsl:call-template name="plot"><xsl:with-param name="id" select="'999'"/></xsl:call-template>
  </xsl:template>

  <!-- One line per function and block, with the thumbnails of its plots. -->
  <xsl:template name="overview">
    <xsl:if test="functions/function | profileblocks/profileblock">
      <h2>Functions and equation blocks</h2>
      <table>
        <tr><th>Name</th><th>Calls</th><th>Time [s]</th><th>Time</th><th>Calls per step</th></tr>
        <xsl:for-each select="functions/function">
          <xsl:call-template name="overviewRow">
            <xsl:with-param name="name" select="name"/>
            <xsl:with-param name="id" select="@id"/>
          </xsl:call-template>
        </xsl:for-each>
        <xsl:for-each select="profileblocks/profileblock">
          <xsl:call-template name="overviewRow">
            <xsl:with-param name="name" select="key('equation', ref/@refid)/@name"/>
            <xsl:with-param name="id" select="ref/@refid"/>
          </xsl:call-template>
        </xsl:for-each>
      </table>
    </xsl:if>
  </xsl:template>

  <xsl:template name="overviewRow">
    <xsl:param name="name"/>
    <xsl:param name="id"/>
    <tr>
      <td><a href="#{$id}"><xsl:value-of select="$name"/></a></td>
      <td class="number"><xsl:value-of select="ncall"/></td>
      <td class="number"><xsl:value-of select="time"/></td>
      <td>
        <a href="{$plotBase}{$id}.{$plotFormat}"><img class="thumb" src="{$plotBase}{$id}.thumb.png" alt="time"/></a>
      </td>
      <td>
        <a href="{$plotBase}{$id}_count.{$plotFormat}"><img class="thumb" src="{$plotBase}{$id}_count.thumb.png" alt="calls"/></a>
      </td>
    </tr>
  </xsl:template>

  <xsl:template match="function">
    <h3 id="{@id}">Function <xsl:value-of select="name"/></h3>
    <table>
      <xsl:call-template name="figures"/>
      <tr>
        <th>Source</th>
        <td><xsl:apply-templates select="info"/></td>
      </tr>
    </table>
    <xsl:call-template name="plots"><xsl:with-param name="id" select="@id"/></xsl:call-template>
  </xsl:template>

  <xsl:template match="profileblock">
    <xsl:variable name="equation" select="key('equation', ref/@refid)"/>
    <h3 id="{ref/@refid}">Equation block <xsl:value-of select="$equation/@name"/></h3>
    <table>
      <xsl:call-template name="figures"/>
      <tr>
        <th>Computes</th>
        <td>
          <xsl:for-each select="$equation/refs/ref">
            <xsl:if test="position() &gt; 1">, </xsl:if>
            <xsl:value-of select="key('variable', @refid)/@name"/>
          </xsl:for-each>
        </td>
      </tr>
    </table>
    <xsl:call-template name="plots"><xsl:with-param name="id" select="ref/@refid"/></xsl:call-template>
  </xsl:template>

  <xsl:template name="figures">
    <tr><th>Calls</th><td class="number"><xsl:value-of select="ncall"/></td></tr>
    <tr><th>Time [s]</th><td class="number"><xsl:value-of select="time"/></td></tr>
    <tr><th>Longest step [s]</th><td class="number"><xsl:value-of select="maxTime"/></td></tr>
  </xsl:template>

  <xsl:template match="info">
    <xsl:value-of select="@filename"/>
    <xsl:if test="@startline &gt;= 0">
      <xsl:text>:</xsl:text><xsl:value-of select="@startline"/>
      <xsl:text>:</xsl:text><xsl:value-of select="@startcol"/>
      <xsl:text>-</xsl:text><xsl:value-of select="@endline"/>
      <xsl:text>:</xsl:text><xsl:value-of select="@endcol"/>
    </xsl:if>
  </xsl:template>

  <xsl:template name="plots">
    <xsl:param name="id"/>
    <p>
      <xsl:call-template name="plot"><xsl:with-param name="id" select="$id"/></xsl:call-template>
      <xsl:call-template name="plot"><xsl:with-param name="id" select="concat($id, '_count')"/></xsl:call-template>
    </p>
  </xsl:template>

  <xsl:template name="plot">
    <xsl:param name="id"/>
    <a href="{$plotBase}{$id}.{$plotFormat}"><img class="plot" src="{$plotBase}{$id}.{$plotFormat}" alt="plot {$id}"/></a>
  </xsl:template>

  <xsl:template match="profilingdataheader">
    <h2>Per-step data</h2>
    <p>
      <xsl:value-of select="filename"/>
      <xsl:call-template name="size"><xsl:with-param name="bytes" select="filesize"/></xsl:call-template>
      <xsl:text>: one record per global step, fields in this order:</xsl:text>
    </p>
    <table>
      <tr><th>Type</th><th>Field</th></tr>
      <xsl:for-each select="format/*">
        <tr><td><xsl:value-of select="local-name()"/></td><td><xsl:value-of select="."/></td></tr>
      </xsl:for-each>
    </table>
  </xsl:template>

  <xsl:template name="size">
    <xsl:param name="bytes"/>
    <xsl:choose>
      <xsl:when test="$bytes &gt;= 0"> (<xsl:value-of select="$bytes"/> bytes)</xsl:when>
      <xsl:otherwise> (missing)</xsl:otherwise>
    </xsl:choose>
  </xsl:template>
</xsl:stylesheet>
