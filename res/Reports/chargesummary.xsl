<?xml version="1.0" encoding="UTF-8"?>
<!-- Charge history: per patient a heading with the patient and the visit, then a table of the charges.
     What a physician reads: names, codes with their descriptions, dates. A field without a value is
     left out with its label; the record keys of the report are not shown. -->
<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform">
    <xsl:output method="html" encoding="UTF-8"/>

    <xsl:template match="/patients">
        <html>
            <head><title>Charge History</title></head>
            <body>
                <img src="logo"/>
                <h2>Charge History</h2>
                <p><xsl:value-of select="count(patient)"/> patient(s), <xsl:value-of select="count(patient/visits/visit/charges/charge)"/> charge(s)</p>
                <xsl:apply-templates select="patient"/>
            </body>
        </html>
    </xsl:template>

    <!-- "Label: value" on a line of its own, or nothing when the value is empty. -->
    <xsl:template name="line">
        <xsl:param name="label"/>
        <xsl:param name="value"/>
        <xsl:if test="string-length(normalize-space($value)) &gt; 0">
            <xsl:value-of select="$label"/>: <b><xsl:value-of select="$value"/></b><br/>
        </xsl:if>
    </xsl:template>

    <xsl:template match="patient">
        <hr/>
        <h3>
            <xsl:value-of select="@lastname"/>
            <xsl:if test="string-length(@lastname) &gt; 0 and string-length(@firstname) &gt; 0">, </xsl:if>
            <xsl:value-of select="@firstname"/>
        </h3>
        <p>
            <xsl:call-template name="line"><xsl:with-param name="label">Account</xsl:with-param><xsl:with-param name="value" select="@account"/></xsl:call-template>
            <xsl:call-template name="line"><xsl:with-param name="label">Born</xsl:with-param><xsl:with-param name="value" select="@dob"/></xsl:call-template>
            <xsl:call-template name="line">
                <xsl:with-param name="label">Gender</xsl:with-param>
                <xsl:with-param name="value"><xsl:choose><xsl:when test="@gender = '1'">Male</xsl:when><xsl:otherwise>Female</xsl:otherwise></xsl:choose></xsl:with-param>
            </xsl:call-template>
            <xsl:call-template name="line"><xsl:with-param name="label">Phone</xsl:with-param><xsl:with-param name="value" select="@phone"/></xsl:call-template>
            <xsl:call-template name="line"><xsl:with-param name="label">Allergies</xsl:with-param><xsl:with-param name="value" select="@allergies"/></xsl:call-template>
            <xsl:call-template name="line"><xsl:with-param name="label">Medical history</xsl:with-param><xsl:with-param name="value" select="@pmsh"/></xsl:call-template>
            <xsl:call-template name="line"><xsl:with-param name="label">Doctor</xsl:with-param><xsl:with-param name="value" select="@doctor"/></xsl:call-template>
            <xsl:call-template name="line"><xsl:with-param name="label">Charging physician</xsl:with-param><xsl:with-param name="value" select="@charging_physician"/></xsl:call-template>
        </p>
        <xsl:apply-templates select="visits/visit"/>
    </xsl:template>

    <xsl:template match="visit">
        <h4>Visit</h4>
        <p>
            <xsl:call-template name="line"><xsl:with-param name="label">Type</xsl:with-param><xsl:with-param name="value" select="@type"/></xsl:call-template>
            <xsl:call-template name="line"><xsl:with-param name="label">Complaint</xsl:with-param><xsl:with-param name="value" select="@complaint"/></xsl:call-template>
            <xsl:call-template name="line"><xsl:with-param name="label">Location</xsl:with-param><xsl:with-param name="value" select="@location"/></xsl:call-template>
            <xsl:call-template name="line"><xsl:with-param name="label">Room</xsl:with-param><xsl:with-param name="value" select="@room"/></xsl:call-template>
            <xsl:call-template name="line"><xsl:with-param name="label">Admitted</xsl:with-param><xsl:with-param name="value" select="@doa"/></xsl:call-template>
            <xsl:call-template name="line"><xsl:with-param name="label">Discharged</xsl:with-param><xsl:with-param name="value" select="@dischargedate"/></xsl:call-template>
            <xsl:call-template name="line"><xsl:with-param name="label">Referring</xsl:with-param><xsl:with-param name="value" select="@referring"/></xsl:call-template>
            <xsl:call-template name="line"><xsl:with-param name="label">Assistant</xsl:with-param><xsl:with-param name="value" select="@assistant"/></xsl:call-template>
            <xsl:call-template name="line"><xsl:with-param name="label">Primary care</xsl:with-param><xsl:with-param name="value" select="@pcp"/></xsl:call-template>
            <xsl:call-template name="line"><xsl:with-param name="label">Medication</xsl:with-param><xsl:with-param name="value" select="@medication"/></xsl:call-template>
            <xsl:call-template name="line"><xsl:with-param name="label">Notes</xsl:with-param><xsl:with-param name="value" select="@notes"/></xsl:call-template>
        </p>
        <xsl:choose>
            <xsl:when test="charges/charge">
                <table border="1" cellspacing="0" cellpadding="3" width="100%">
                    <tr bgcolor="#e8eef6"><th>Date</th><th>Procedure</th><th>Diagnoses</th><th>Attending</th></tr>
                    <xsl:for-each select="charges/charge">
                        <tr>
                            <td><xsl:value-of select="@procdate"/></td>
                            <td>
                                <b><xsl:value-of select="@cpt_desc1"/></b><xsl:text> </xsl:text><xsl:value-of select="@cpt_desc2"/>
                                <xsl:if test="string-length(@mod_desc1) &gt; 0"><br/>Modifier <b><xsl:value-of select="@mod_desc1"/></b><xsl:text> </xsl:text><xsl:value-of select="@mod_desc2"/></xsl:if>
                            </td>
                            <td>
                                <xsl:for-each select="@icd1_desc1[string-length(.) &gt; 0]|@icd2_desc1[string-length(.) &gt; 0]|@icd3_desc1[string-length(.) &gt; 0]|@icd4_desc1[string-length(.) &gt; 0]">
                                    <xsl:variable name="slot" select="substring(name(), 4, 1)"/>
                                    <xsl:if test="position() &gt; 1"><br/></xsl:if>
                                    <b><xsl:value-of select="."/></b><xsl:text> </xsl:text><xsl:value-of select="../@*[name() = concat('icd', $slot, '_desc2')]"/>
                                </xsl:for-each>
                            </td>
                            <td>
                                <xsl:value-of select="@attending"/>
                                <xsl:if test="string-length(normalize-space(@responsibility)) &gt; 0">
                                    <xsl:if test="string-length(normalize-space(@attending)) &gt; 0"><br/></xsl:if>
                                    Responsibility: <xsl:value-of select="@responsibility"/>
                                </xsl:if>
                            </td>
                        </tr>
                    </xsl:for-each>
                </table>
            </xsl:when>
            <xsl:otherwise><p>No charges.</p></xsl:otherwise>
        </xsl:choose>
    </xsl:template>
</xsl:stylesheet>
